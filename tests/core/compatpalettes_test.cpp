// The colours the GBC's boot program picks for a DMG program's title.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/compatpalettes.h"
#include "gbfixture.h"

namespace {

// A small table: 0x10 names one title; 0x30 is shared, told apart by the
// fourth letter, tried in the table's order. Colour n of an entry's
// palettes is 100 * id + n (BG), + 10 (OBJ0), + 20 (OBJ1).
constexpr tcompatpalettes colours(int id)
{
    auto v = [id](int n) { return static_cast<uint16_t>(100 * id + n); };
    return {{v(0), v(1), v(2), v(3)}, {v(10), v(11), v(12), v(13)}, {v(20), v(21), v(22), v(23)}};
}
constexpr tcompatentry entries[] = {
    {0, 0x00, 0, colours(0)},   {1, 0x10, 0, colours(1)},   {2, 0x30, 'A', colours(2)},
    {5, 0x30, 'B', colours(5)}, {7, 0x30, ' ', colours(7)}, {3, 0x30, 'A', colours(3)},
};
const tcompattables tables = {entries};

// Header bytes 0x0100-0x014F whose title sums to `checksum`, with `fourth`
// as the title's fourth letter.
std::array<uint8_t, 0x50> header(uint8_t checksum, char fourth, uint8_t oldlicensee, const char* newlicensee = "00")
{
    std::array<uint8_t, 0x50> h{};
    h[0x37] = static_cast<uint8_t>(fourth);
    h[0x34] = static_cast<uint8_t>(checksum - h[0x37]);
    h[0x44] = static_cast<uint8_t>(newlicensee[0]);
    h[0x45] = static_cast<uint8_t>(newlicensee[1]);
    h[0x4B] = oldlicensee;
    return h;
}

// A Nintendo header with `title` (at most 16 letters).
std::array<uint8_t, 0x50> titled(const std::string& title)
{
    std::array<uint8_t, 0x50> h{};
    std::copy(title.begin(), title.end(), h.begin() + 0x34);
    h[0x4B] = 0x01;
    return h;
}

TEST(CompatibilityPalettes, IdFromHeader)
{
    const struct {
        const char* name;
        std::array<uint8_t, 0x50> header;
        int id;
    } cases[] = {
        {"a title of its own", header(0x10, 'x', 0x01), 1},
        {"licensee in the new field", header(0x10, 'x', 0x33, "01"), 1},
        {"another new licensee", header(0x10, 'x', 0x33, "08"), 0},
        {"another old licensee", header(0x10, 'x', 0x08), 0},
        {"an unknown title", header(0x11, 'x', 0x01), 0},
        {"shared checksum, first letter", header(0x30, 'A', 0x01), 2},
        {"shared checksum, second letter", header(0x30, 'B', 0x01), 5},
        {"shared checksum, a space", header(0x30, ' ', 0x01), 7},
        {"shared checksum, unknown letter", header(0x30, 'Z', 0x01), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compatibilityid(c.header, tables), c.id) << c.name;
}

TEST(CompatibilityPalettes, ColoursOfAnId)
{
    for (int id : {0, 1, 5, 7}) {
        tcompatpalettes p = compatibilitypalettes(id, tables);
        EXPECT_EQ(p.bg[3], 100 * id + 3) << id;
        EXPECT_EQ(p.obj0[0], 100 * id + 10) << id;
        EXPECT_EQ(p.obj1[2], 100 * id + 22) << id;
    }
    for (int id : {4, 200, -1})
        EXPECT_EQ(compatibilitypalettes(id, tables).obj1[3], 23) << id << ": as entry 0";
}

// The boot program's own table: a few titles, two that share a checksum,
// and the default.
TEST(CompatibilityPalettes, KnownTitles)
{
    using tpal = std::array<uint16_t, 4>;
    const struct {
        const char* title;
        int id;
        tpal bg, obj0, obj1;
    } cases[] = {
        {"TETRIS", 5, {0x7FFF, 0x03FF, 0x001F, 0x0000}, {0x7FFF, 0x03FF, 0x001F, 0x0000},
         {0x7FFF, 0x03FF, 0x001F, 0x0000}},
        {"POKEMON RED", 22, {0x7FFF, 0x421F, 0x1CF2, 0x0000}, {0x7FFF, 0x1BEF, 0x0200, 0x0000},
         {0x7FFF, 0x421F, 0x1CF2, 0x0000}},
        // Checksum 0x46 twice: the fourth letters E and R decide.
        {"SUPER MARIOLAND", 66, {0x7ED6, 0x4BFF, 0x2175, 0x0000}, {0x0000, 0x7FFF, 0x421F, 0x1CF2},
         {0x0000, 0x7FFF, 0x421F, 0x1CF2}},
        {"METROID2", 80, {0x7FFF, 0x7E8C, 0x7C00, 0x0000}, {0x03FF, 0x001F, 0x000C, 0x0000},
         {0x7FFF, 0x1BEF, 0x0200, 0x0000}},
        {"HELLO WORLD", 0, {0x7FFF, 0x1BEF, 0x6180, 0x0000}, {0x7FFF, 0x421F, 0x1CF2, 0x0000},
         {0x7FFF, 0x421F, 0x1CF2, 0x0000}},
    };
    auto same = [](const uint16_t (&got)[4], const tpal& want) { return std::equal(want.begin(), want.end(), got); };
    for (const auto& c : cases) {
        int id = compatibilityid(titled(c.title));
        EXPECT_EQ(id, c.id) << c.title;
        tcompatpalettes p = compatibilitypalettes(id);
        EXPECT_TRUE(same(p.bg, c.bg)) << c.title;
        EXPECT_TRUE(same(p.obj0, c.obj0)) << c.title;
        EXPECT_TRUE(same(p.obj1, c.obj1)) << c.title;
    }
}

// Joypad bits: 0 right, 1 left, 2 up, 3 down, 4 A, 5 B.
TEST(CompatibilityPalettes, KeysHeldAtPowerOn)
{
    const struct {
        uint8_t pressed;
        int choice;
    } cases[] = {
        {0x00, -1}, {0x30, -1},                                            // no direction
        {0x04, int(tcompatkeys::up)},     {0x14, int(tcompatkeys::upa)},  //
        {0x22, int(tcompatkeys::leftb)},  {0x08, int(tcompatkeys::down)},  //
        {0x31, int(tcompatkeys::righta)}, {0x21, int(tcompatkeys::rightb)},
        {0x06, int(tcompatkeys::up)},  // up before left
    };
    for (const auto& c : cases)
        EXPECT_EQ(compatkeychoice(c.pressed), c.choice) << std::hex << int(c.pressed);
    EXPECT_EQ(compatkeypalettes(tcompatkeys::rightb).bg[0], 0x0000) << "the inverted entry";
    EXPECT_EQ(compatkeypalettes(tcompatkeys::downa).obj1[2], 0x001F);
}

using CompatibilityMachine = tgbtest;

// A DMG program on GBC hardware starts with the colours of its title; a
// title the boot program does not know, or one not from Nintendo, gets the
// default: white, light green, dark blue, black behind, white, light red,
// dark red, black for the sprites.
TEST_F(CompatibilityMachine, ResetFillsThePalettes)
{
    for (uint8_t licensee : {0x01, 0x08}) {
        trom rom = romof(op::spin);
        rom.extra = {{0x014B, {licensee}}};
        activesettings.SystemMode = systemgbc;
        start(rom);
        const uint16_t bg[4] = {0x7FFF, 0x1BEF, 0x6180, 0x0000};
        const uint16_t obj[4] = {0x7FFF, 0x421F, 0x1CF2, 0x0000};
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(gb->palram[i], bg[i]) << int(licensee) << " colour " << i;
            EXPECT_EQ(gb->palram[32 + i], obj[i]) << int(licensee) << " colour " << i;
            EXPECT_EQ(gb->palram[36 + i], obj[i]) << int(licensee) << " colour " << i;
        }
    }
}

// With GbcPaletteKeys a direction held at reset chooses the colours;
// without it the title's stay.
TEST_F(CompatibilityMachine, KeysHeldChooseWhenAllowed)
{
    for (bool allowed : {false, true}) {
        activesettings.GbcPaletteKeys = allowed;
        activesettings.SystemMode = 1;
        trom rom = romof(op::spin);
        rom.extra = {{0x0134, tcode{'T', 'E', 'T', 'R', 'I', 'S'} + tcode(10, 0)}, {0x014B, {0x01}}};
        start(rom);
        gb->joyinput[0] = 0x02;  // left
        gb->reset();
        uint16_t want = allowed ? 0x7E8C : 0x03FF;  // left's BG colour 1, or Tetris's
        EXPECT_EQ(gb->palram[1], want) << allowed;
    }
    activesettings.GbcPaletteKeys = false;
}

}  // namespace
