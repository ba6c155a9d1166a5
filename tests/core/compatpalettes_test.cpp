// The colours the GBC's boot program picks for a DMG program's title.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/compatpalettes.h"
#include "gbfixture.h"

namespace {

// A small set of tables in the boot program's layout: checksums 10 and 20
// name one title each; 30 and 40 are shared, told apart by the fourth
// letter (column 0 for 30, column 1 for 40).
constexpr uint8_t checksums[] = {0x10, 0x20, 0x30, 0x40};
constexpr uint8_t letters[] = {'A', 'B', 'C', 'D'};
// Record r holds the colours 4r .. 4r+3, so each shows where it came from.
constexpr uint16_t colours[][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
constexpr uint8_t triplets[][3] = {{0, 1, 2}};
constexpr tcompatsetup setups[] = {
    {0, 0},
    {0, obj0frombg},
    {0, obj1fromobj0},
    {0, obj1frombg},
    {0, obj0frombg | obj1fromobj0},
    {0, obj0frombg | obj1frombg},
};
const tcompattables tables = {checksums, 2, letters, setups, triplets, colours};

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

TEST(CompatibilityPalettes, IdFromHeader)
{
    const struct {
        const char* name;
        std::array<uint8_t, 0x50> header;
        int id;
    } cases[] = {
        {"a title of its own", header(0x20, 'x', 0x01), 1},
        {"licensee in the new field", header(0x20, 'x', 0x33, "01"), 1},
        {"another new licensee", header(0x20, 'x', 0x33, "08"), 0},
        {"another old licensee", header(0x20, 'x', 0x08), 0},
        {"an unknown title", header(0x21, 'x', 0x01), 0},
        {"shared checksum, first row", header(0x30, 'A', 0x01), 2},
        {"shared checksum, second column", header(0x40, 'B', 0x01), 3},
        {"shared checksum, second row", header(0x40, 'D', 0x01), 5},
        {"shared checksum, letter of the other column", header(0x30, 'B', 0x01), 0},
        {"shared checksum, unknown letter", header(0x40, 'Z', 0x01), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compatibilityid(c.header, tables), c.id) << c.name;
}

// The flags let the sprite palettes borrow another member's colours.
TEST(CompatibilityPalettes, ColoursOfAnId)
{
    const struct {
        int id;
        uint16_t bg, obj0, obj1;  // first colour of each palette
    } cases[] = {
        {0, 8, 0, 4},  // each its own
        {1, 8, 8, 4},  // OBJ0 from the background
        {2, 8, 0, 0},  // OBJ1 from OBJ0
        {3, 8, 0, 8},  // OBJ1 from the background
        {4, 8, 8, 0},  // OBJ1 takes OBJ0's own record, not the borrowed one
        {5, 8, 8, 8},  // all three the same
        {6, 8, 0, 4},  // beyond the table: as 0
        {-1, 8, 0, 4},
    };
    for (const auto& c : cases) {
        tcompatpalettes p = compatibilitypalettes(c.id, tables);
        EXPECT_EQ(p.bg[0], c.bg) << c.id;
        EXPECT_EQ(p.obj0[0], c.obj0) << c.id;
        EXPECT_EQ(p.obj1[0], c.obj1) << c.id;
        EXPECT_EQ(p.bg[3], c.bg + 3) << c.id;
    }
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

}  // namespace
