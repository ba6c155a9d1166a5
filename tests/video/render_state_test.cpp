#include <stdexcept>

#include "renderfixture.h"
#include "video/colorscheme.h"

namespace {

using statetest = rendertest;

TEST_F(statetest, NeedsASink) {
    draw->gfxout = nullptr;
    try {
        draw->init();
        FAIL() << "init without a sink";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "gbdraw.init called w/o gfxout");
    }
    try {
        draw->framebegin();
        FAIL() << "framebegin without a sink";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "gbdraw.framebegin called w/o gfxout");
    }
}

TEST_F(statetest, DmgInitLoadsTheColourScheme) {
    for (int i = 0; i < 16; ++i) draw->dmgcolors[i] = 0x010101u * static_cast<uint32_t>(i);
    start();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sink->pal[4 + i], 0x010101u * static_cast<uint32_t>(i));
}

TEST_F(statetest, LcdOffPictureUsesTheOffColour) {
    draw->reflectorcolor = 0x123456;
    start();
    draw->drawlcdoff();
    EXPECT_EQ(sink->pal[1], 0x123456u);
    for (int y = 0; y < 144; y += 11)
        for (int x = 0; x < 160; x += 7) ASSERT_EQ(at(x, y), 1);

    start(false, true);  // GBC hardware: white
    draw->drawlcdoff();
    EXPECT_EQ(sink->pal[1], 0xFFFFFFu);
}

TEST_F(statetest, LcdOffDoesNothingDuringAFrameOrWhenSkipping) {
    start();
    drawframe();
    const std::vector<uint8_t> before = line(70);
    draw->framebegin();
    draw->drawlcdoff();
    EXPECT_EQ(line(70), before);
    draw->frameend();
    draw->skipframe = true;
    draw->drawlcdoff();
    EXPECT_EQ(line(70), before);
}

TEST_F(statetest, SkippedFrameLeavesThePictureAlone) {
    solidtile(0, 0, 3);
    start();
    drawframe();
    EXPECT_EQ(at(80, 80), 7);
    solidtile(0, 0, 1);
    draw->skipframe = true;
    drawframe();
    EXPECT_EQ(at(80, 80), 7);
    EXPECT_FALSE(screen->locked());
    draw->skipframe = false;
    drawframe();  // the change made during the skipped frame is not lost
    EXPECT_EQ(at(80, 80), 5);
}

TEST_F(statetest, ModeChangeThroughInit) {
    solidtile(0, 0, 2);
    solidtile(1, 0, 1);
    vram[0x2000 + 0x1800] = 0x08;  // GBC: first tile from bank 1
    start(true);
    drawframe();
    EXPECT_EQ(at(0, 0), 4 + 1);
    EXPECT_EQ(at(8, 0), 4 + 2);
    start(false);  // the same memory as a DMG picture
    drawframe();
    EXPECT_EQ(at(0, 0), 4 + 2);
}

TEST_F(statetest, ObjPaletteAndBgpChangesBetweenFrames) {
    solidtile(0, 0, 1);
    solidtile(0, 1, 1);
    start();
    sprite(0, 16 + 10, 8 + 10, 1);
    drawframe();
    EXPECT_EQ(at(40, 40), 5);
    EXPECT_EQ(at(12, 12), 13);
    draw->bgp = 0x0C;  // colour 1 -> shade 3
    draw->obp[0] = 0x08;
    drawframe();
    EXPECT_EQ(at(40, 40), 7);
    EXPECT_EQ(at(12, 12), 14);
}

}  // namespace
