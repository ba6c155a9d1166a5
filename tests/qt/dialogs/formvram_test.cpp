// The VRAM viewer on a program built here: it switches the LCD off, writes
// two tiles (into bank 1 where there is one), puts the first on the map
// and switches the LCD on again.
#include <QCheckBox>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "core/gb.h"
#include "video/gbdrawrux.h"
#include "video/gfxoutpal.h"
#include "platform/qt/dialogs/formvram.h"
#include "tests/qt/fgbfixture.h"

namespace {

// Tile 1 uses all four colours in each row, tile 2 is a diagonal.
constexpr uint8_t tiledata[32] = {
    0x0F, 0x33, 0x0F, 0x33, 0x0F, 0x33, 0x0F, 0x33, 0x0F, 0x33, 0x0F, 0x33, 0x0F, 0x33, 0x0F, 0x33,
    0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0x10, 0x10, 0x08, 0x08, 0x04, 0x04, 0x02, 0x02, 0x01, 0x01,
};
constexpr QRgb greys[4] = {0xFFFFFF, 0xB0B0B0, 0x686868, 0x000000};

// The colour number of a pixel as the tile data holds it.
int colournumber(int tile, int x, int y)
{
    const uint8_t* row = tiledata + (tile - 1) * 16 + 2 * y;
    return ((row[0] >> (7 - x)) & 1) | (((row[1] >> (7 - x)) & 1) << 1);
}

void patchprogram(const std::string& path)
{
    const uint8_t code[] = {
        0xF3,              // DI
        0xAF,              // XOR A
        0xE0, 0x40,        // LDH (LCDC),A: LCD off
        0x3E, 0x01,        // LD A,1
        0xE0, 0x4F,        // LDH (VBK),A: bank 1 on a GBC
        0x21, 0x10, 0x80,  // LD HL,8010
        0x11, 0x00, 0x02,  // LD DE,0200
        0x0E, 0x20,        // LD C,32
        0x1A,              // loop: LD A,(DE)
        0x22,              // LD (HL+),A
        0x13,              // INC DE
        0x0D,              // DEC C
        0x20, 0xFA,        // JR NZ,loop
        0xAF,              // XOR A
        0xE0, 0x4F,        // LDH (VBK),A
        0x3E, 0x01,        // LD A,1
        0xEA, 0x00, 0x98,  // LD (9800),A: tile 1 at the map's corner
        0x3E, 0x91,        // LD A,91
        0xE0, 0x40,        // LDH (LCDC),A: LCD on, tiles at 8000
        0x18, 0xFE,        // JR -2
    };
    patchromfile(path, {{0x0100, {0x00, 0xC3, 0x50, 0x01}},  // NOP; JP 0150
                        {0x0150, {std::begin(code), std::end(code)}},
                        {0x0200, {std::begin(tiledata), std::end(tiledata)}}});
}

class vramtest : public fgbtest {
protected:
    TFormvram& run(bool colour, bool sgb = false)
    {
        testfgb& w = open();
        std::string rom = writerom("tiles.gb", "TILES", colour);
        patchprogram(rom);
        if (sgb)
            flagsgb(rom);
        EXPECT_TRUE(w.loadrom(rom, true, false));
        trigger("mnuvramviewer");
        TFormvram* viewer = w.findChild<TFormvram*>("Formvram");
        EXPECT_NE(viewer, nullptr);
        for (int i = 0; i < 10; ++i)
            w.loop().machine.runframe();
        viewer->refresh(true);
        return *viewer;
    }
};

struct tbankcase {
    bool colour;
    int bank;  // where the tiles land
};

class vramtiles : public vramtest, public ::testing::WithParamInterface<tbankcase> {};

TEST_P(vramtiles, TheTilesPageShowsTheTilesTheProgramWrote)
{
    TFormvram& viewer = run(GetParam().colour);
    EXPECT_EQ(viewer.windowTitle(), "rux vram viewer");
    const QImage& tiles = viewer.tilespicture();
    ASSERT_EQ(tiles.size(), QSize(256, 192));
    for (int tile = 1; tile <= 2; ++tile) {
        int left = (GetParam().bank * 16 + tile) * 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(tiles.pixel(left + x, y) & 0xFFFFFF, greys[colournumber(tile, x, y)])
                    << "tile " << tile << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Banks, vramtiles, ::testing::Values(tbankcase{false, 0}, tbankcase{true, 1}));

TEST_F(vramtest, TheMapShowsItsTilesWithFlipsFromTheAttributes)
{
    TFormvram& viewer = run(false);
    viewer.mappal->setChecked(false);
    const QImage& map = viewer.mappicture();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(map.pixel(x, y) & 0xFFFFFF, greys[colournumber(1, x, y)]) << x << "," << y;
}

TEST_F(vramtest, PalettedTilesTakeTheColoursOfTheirUse)
{
    TFormvram& viewer = run(false);
    EXPECT_EQ(viewer.guessedpalette(0, 1), 4) << "on the map: BGP";
    tgb& machine = window->loop().machine;
    // A sprite using the same tile takes it over; OAM written as DMA would.
    // The rest of OAM is cleared: its power-on noise could hold another
    // sprite of tile 1 in the other palette.
    std::fill_n(machine.draw->oam, 0xA0, 0);
    machine.draw->oam[0] = 16;
    machine.draw->oam[1] = 8;
    machine.draw->oam[2] = 1;
    machine.draw->oam[3] = 0x10;
    machine.draw->lcdc |= 0x02;
    viewer.paletted->setChecked(true);
    EXPECT_EQ(viewer.guessedpalette(0, 1), 7);
    EXPECT_EQ(viewer.palettename(7), "OBP1");
    std::array<QRgb, 4> obp1 = viewer.palettecolours(7);
    EXPECT_EQ(viewer.tilespicture().pixel(8 + 7, 0) & 0xFFFFFF, obp1[colournumber(1, 7, 0)]);
}

// With SGB colours the pal entries past 7 hold the other SGB screen
// palettes, so the sprite registers pick from entries 4-7 as BGP does;
// without them the sprite palettes have their own entries.
struct tspritepalettecase {
    bool sgb;
    bool nocolours;  // SGBnocolors
    int obp0first, obp1first;
};

class vramspritepalettes : public vramtest, public ::testing::WithParamInterface<tspritepalettecase> {};

TEST_P(vramspritepalettes, FollowTheColourMode)
{
    const tspritepalettecase& c = GetParam();
    settings.SystemMode = c.sgb ? 2 : 0;
    settings.SGBnocolors = c.nocolours;
    TFormvram& viewer = run(false, c.sgb);
    tgb& machine = window->loop().machine;
    ASSERT_EQ(machine.sgbmode, c.sgb);
    machine.draw->obp[0] = 0x1B;
    machine.draw->obp[1] = 0xE4;
    // Distinct colours, so that reading the wrong entries shows.
    uint32_t* pal = static_cast<tgbdrawrux*>(machine.draw)->gfxout->pal;
    for (uint32_t i = 4; i < 20; ++i)
        pal[i] = i * 0x0A0B0C;
    auto rgb = [](uint32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF; };
    for (auto [palette, first, reg] : {std::tuple{6, c.obp0first, 0x1B}, std::tuple{7, c.obp1first, 0xE4}}) {
        std::array<QRgb, 4> colours = viewer.palettecolours(palette);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(colours[n] & 0xFFFFFF, rgb(pal[first + ((reg >> (2 * n)) & 3)]))
                << "palette " << palette << " colour " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, vramspritepalettes,
                         ::testing::Values(tspritepalettecase{false, false, 12, 16},
                                           tspritepalettecase{true, false, 4, 4},
                                           tspritepalettecase{true, true, 12, 16}));

// Closed, the viewer leaves the machine nothing to call at line 72.
TEST_F(vramtest, OnlyAShownViewerIsCalledByTheMachine)
{
    TFormvram& viewer = run(false);
    tgb& machine = window->loop().machine;
    EXPECT_TRUE(static_cast<bool>(machine.vramviewer));
    viewer.close();
    EXPECT_FALSE(static_cast<bool>(machine.vramviewer));
    trigger("mnuvramviewer");
    EXPECT_EQ(window->findChildren<QWidget*>("Formvram").size(), 1u) << "kept, not made again";
    EXPECT_TRUE(static_cast<bool>(machine.vramviewer));
}

}  // namespace
