#include "renderfixture.h"

namespace {

// GBC mode: the map's attribute byte in bank 1 picks palette, bank and
// mirroring for each background tile.
class cgbtest : public rendertest {
protected:
    void SetUp() override {
        rendertest::SetUp();
        draw->lcdc = 0x93;
    }
    void mapentry(int column, int row, int tile, int attr) {
        vram[0x1800 + row * 32 + column] = static_cast<uint8_t>(tile);
        vram[0x2000 + 0x1800 + row * 32 + column] = static_cast<uint8_t>(attr);
    }
};

TEST_F(cgbtest, AttributesChoosePaletteBankAndMirroring) {
    const int ramp[8] = {0, 1, 2, 3, 3, 3, 3, 3};
    const int other[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (int r = 0; r < 8; ++r) {
        tilerow(0, 6, r, r == 0 ? ramp : other);
        tilerow(1, 6, r, r == 0 ? other : ramp);
    }
    mapentry(0, 0, 6, 3);            // palette 3
    mapentry(1, 0, 6, 0x08 | 5);     // bank 1, palette 5
    mapentry(2, 0, 6, 0x20);         // mirrored across
    mapentry(3, 0, 6, 0x40);         // mirrored down
    start(true);
    drawframe();
    EXPECT_EQ(at(1, 0), 4 + 4 * 3 + 1);
    EXPECT_EQ(at(3, 0), 4 + 4 * 3 + 3);
    EXPECT_EQ(at(8, 0), 4 + 4 * 5 + 1);   // bank 1 row 0
    EXPECT_EQ(at(10, 1), 4 + 4 * 5 + 2);  // bank 1 row 1
    EXPECT_EQ(at(22, 0), 4 + 1);          // pixel 1 seen from the right
    EXPECT_EQ(at(16, 0), 4 + 3);
    EXPECT_EQ(at(24, 7), 4 + 0);          // row 0 at the bottom
    EXPECT_EQ(at(24, 0), 4 + 1);
}

TEST_F(cgbtest, BackgroundIsDrawnWithLcdcBit0Clear) {
    solidtile(0, 1, 2);
    mapentry(0, 0, 1, 2);
    start(true);
    draw->lcdc = 0x92;
    drawframe();
    EXPECT_EQ(at(3, 3), 4 + 8 + 2);
}

struct tpriocase {
    const char* name;
    int bgattr;      // attribute of the background tile (colour 1)
    int spriteattr;
    uint8_t lcdc;
    bool spriteshown;
};

class cgbprioritytest : public cgbtest, public ::testing::WithParamInterface<tpriocase> {};

// Who wins over a background pixel of colour 1.
TEST_P(cgbprioritytest, SpriteAgainstBackground) {
    const tpriocase& c = GetParam();
    solidtile(0, 1, 1);
    solidtile(0, 2, 3);
    mapentry(2, 2, 1, c.bgattr);
    start(true);
    draw->lcdc = c.lcdc;
    sprite(0, 16 + 16, 8 + 20, 2, c.spriteattr);  // columns 20-27: across two 8-pixel columns
    sprite(1, 16 + 16, 8 + 32, 2, c.spriteattr);  // over map entry (4, 2): colour 0
    drawframe();
    const int spriteindex = 36 + 4 * (c.spriteattr & 7) + 3;
    const int bgindex = 4 + 4 * (c.bgattr & 7) + 1;
    EXPECT_EQ(at(21, 18), c.spriteshown ? spriteindex : bgindex) << c.name;
    EXPECT_EQ(at(18, 18), bgindex) << c.name;
    EXPECT_EQ(at(25, 18), spriteindex) << c.name;  // over map entry (3, 2): colour 0
    EXPECT_EQ(at(35, 18), spriteindex) << c.name;  // over colour 0 it always shows
    EXPECT_EQ(at(18, 24), 4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    cases, cgbprioritytest,
    ::testing::Values(tpriocase{"plain", 2, 1, 0x93, true},
                      tpriocase{"sprite behind", 2, 0x81, 0x93, false},
                      tpriocase{"tile above", 0x82, 1, 0x93, false},
                      tpriocase{"tile above, master priority off", 0x82, 1, 0x92, true},
                      tpriocase{"sprite behind, master priority off", 2, 0x81, 0x92, true}));

TEST_F(cgbtest, SpritesUseOwnPalettesAndBank) {
    solidtile(1, 7, 2);
    start(true);
    sprite(0, 16 + 50, 8 + 50, 7, 0x08 | 6);
    drawframe();
    EXPECT_EQ(at(52, 52), 36 + 24 + 2);
}

TEST_F(cgbtest, PaletteWritesReachTheSink) {
    start(true);
    palram[5] = 0x001F;  // background palette 1, colour 1: red
    draw->palwrite(10);
    palram[40] = 0x7C00;  // sprite palette 2, colour 0: blue
    draw->palwrite(81);
    drawframe();
    EXPECT_EQ(sink->pal[4 + 5], 0x0000FFu);
    EXPECT_EQ(sink->pal[4 + 40], 0xFF0000u);
}

TEST_F(cgbtest, InitLoadsPaletteMemory) {
    for (int i = 0; i < 64; ++i) palram[i] = static_cast<uint16_t>(i * 0x0421);
    start(true);
    EXPECT_EQ(sink->pal[4 + 0], draw->colorlut[0]);
    EXPECT_EQ(sink->pal[4 + 63], draw->colorlut[(63 * 0x0421) & 0x7FFF]);
}

TEST_F(cgbtest, DmgProgramOnGbcTakesBootPalettes) {
    palram[2] = 0x03E0;
    palram[33] = 0x001F;
    palram[39] = 0x7C00;
    start(false, true);
    EXPECT_EQ(sink->pal[4 + 2], 0x00FF00u);
    EXPECT_EQ(sink->pal[8 + 2], 0x00FF00u);
    EXPECT_EQ(sink->pal[12 + 1], 0x0000FFu);
    EXPECT_EQ(sink->pal[16 + 3], 0xFF0000u);
}

}  // namespace
