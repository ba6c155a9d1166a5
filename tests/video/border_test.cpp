/*
 * Covers placing a 160 x 144 game screen inside a border picture and drawing that border.
 * findscreenrect finds where the screen sits in a picture, and chooseborder picks a picture and
 * its x from the settings and the mode. paintborder draws the picture around the screen area
 * through a tgfxoutpalwrapped sink over a null output. restorepicture writes a picture back
 * through the sink's palette. The paint tests build the chain with make, then read raw surface
 * bytes with pixel.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "base/settings.h"
#include "video/border.h"
#include "video/gfxoutpal.h"
#include "video/gfxwrapnull.h"

namespace {

// Returns a 32-bit bitmap with every pixel set to one colour.
tbitmap filled(int w, int h, uint32_t colour) {
    tbitmap b(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setrgb(x, y, colour);
    return b;
}

// When the whole picture is one colour, x is (320 - 160) / 2 = 80, centring the 160-wide screen,
// and y is 240 - 144 = 96, which puts the screen against the bottom edge.
TEST(findscreenrect, OneColourPlacesScreenMidColumnAsLowAsPossible) {
    const tbitmap b = filled(320, 240, 0x123456);
    const tscreenpos at = findscreenrect(b);
    EXPECT_EQ(at.x, 80);
    EXPECT_EQ(at.y, 96);
}

TEST(findscreenrect, FindsTheOneColouredArea) {
    tbitmap b(400, 300, 32);
    // The background changes from pixel to pixel, so the only 160 x 144 one-colour block is the
    // white one at (200, 30).
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) b.setrgb(x, y, static_cast<uint32_t>(x * 7 + y * 13));
    for (int y = 30; y < 30 + 144; ++y)
        for (int x = 200; x < 200 + 160; ++x) b.setrgb(x, y, 0xFFFFFF);
    tscreenpos at = findscreenrect(b);
    EXPECT_EQ(at.x, 200);
    EXPECT_EQ(at.y, 30);
    b.setrgb(359, 100, 0);  // right edge broken: centred instead
    // With no one-colour block left, the result is centred: (400 - 160) / 2 = 120 and (300 - 144)
    // / 2 = 78.
    at = findscreenrect(b);
    EXPECT_EQ(at.x, 120);
    EXPECT_EQ(at.y, 78);
}

TEST(findscreenrect, SmallPicturesAreCentredAtZero) {
    // The picture is narrower than the screen, so x stays 0 instead of (100 - 160) / 2 = -30,
    // while y is centred at (200 - 144) / 2 = 28.
    const tscreenpos at = findscreenrect(filled(100, 200, 0));
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 28);
}

TEST(chooseborder, ByModeAndSetting) {
    settingsblock s;
    setdefaults(s);
    const tbitmap sgb = filled(256, 224, 1), back = filled(200, 160, 2);
    struct tcase {
        int border;
        bool sgbmode;
        const tbitmap* want;
    };
    // In Super Game Boy mode, settings 1 and 2 give the SGB picture and 3 gives the back picture.
    // Outside that mode, only 2 gives the back picture. Border 0 always gives none.
    const tcase cases[] = {{0, true, nullptr}, {1, true, &sgb},  {2, true, &sgb}, {3, true, &back},
                           {1, false, nullptr}, {2, false, &back}, {0, false, nullptr}};
    for (const tcase& c : cases) {
        s.Border = c.border;
        const tborderchoice choice = chooseborder(s, c.sgbmode, &sgb, &back);
        EXPECT_EQ(choice.picture, c.want) << c.border << " " << c.sgbmode;
        // x centres the screen in the chosen picture: (256 - 160) / 2 = 48 for the SGB picture and
        // (200 - 160) / 2 = 20 for the back picture.
        if (c.want == &sgb) {
            EXPECT_EQ(choice.x, 48);
        }
        if (c.want == &back) {
            EXPECT_EQ(choice.x, 20);
        }
    }
    // DebugScreen turns the border off even where setting 1 in SGB mode would pick a picture.
    s.Border = 1;
    s.DebugScreen = true;
    EXPECT_EQ(chooseborder(s, true, &sgb, &back).picture, nullptr);
}

class paintbordertest : public ::testing::Test {
protected:
    // The sink owns the null output, and screen keeps a raw pointer to it so tests can read the
    // surface directly. The sink's picture is always 160 x 144, whatever the surface size.
    void make(int bpp, int w, int h, bool fullscreen = true) {
        auto out = std::make_unique<tgfxwrapnull>();
        out->wantbpp = bpp;
        out->fullscreen = fullscreen;
        out->setscreensize(w, h);
        out->init();
        screen = out.get();
        sink = std::make_unique<tgfxoutpalwrapped>(std::move(out));
        sink->setscreensize(160, 144);
        sink->initformat();
    }
    uint32_t pixel(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, screen->softbuffer + y * screen->softpitch + x * screen->bytesperpixel,
                    static_cast<size_t>(screen->bytesperpixel));
        return v;
    }
    tgfxwrapnull* screen = nullptr;
    std::unique_ptr<tgfxoutpalwrapped> sink;
};

TEST_F(paintbordertest, PaintsAroundTheScreenAndMovesThePicture) {
    make(32, 320, 240);
    // Filling with 0x11 shows which bytes paintborder writes and which it leaves untouched.
    for (size_t i = 0; i < screen->softsize; ++i) screen->softbuffer[i] = 0x11;
    const tbitmap pic = filled(256, 224, 0x00FF00);
    // The 256 x 224 picture is centred in 320 x 240 at (32, 8). The screen's corner (48, 40) in
    // the picture then lands at (80, 48), and that becomes the sink's offset.
    paintborder(*sink, pic, 48, 40, false);
    EXPECT_EQ(sink->offsetx, 32 + 48);
    EXPECT_EQ(sink->offsety, 8 + 40);
    EXPECT_EQ(pixel(0, 100), 0u);            // left of the picture
    EXPECT_EQ(pixel(100, 2), 0u);            // above it
    EXPECT_EQ(pixel(32, 8), 0x00FF00u);      // its corner
    EXPECT_EQ(pixel(80, 48), 0x11111111u);   // the screen area is left alone
    EXPECT_EQ(pixel(79, 48), 0x00FF00u);
    EXPECT_FALSE(screen->locked());

    // A frame drawn after the border must land at the moved offset (80, 48).
    sink->pal[2] = 0xFFFFFF;
    sink->palchanged(2, 1);
    sink->framebegin();
    std::memset(sink->getline(0), 2, 160);
    sink->frameend();
    EXPECT_EQ(pixel(80, 48), 0xFFFFFFu);
}

TEST_F(paintbordertest, NothingInAWindow) {
    make(32, 320, 240, false);
    // A windowed output gets no border: the offset stays 0 and the surface is not painted.
    paintborder(*sink, filled(256, 224, 0x00FF00), 48, 40, false);
    EXPECT_EQ(sink->offsetx, 0);
    EXPECT_EQ(pixel(0, 0), 0u);
}

// At 8 bpp each border colour takes a palette entry from 68 upward, in the order paintborder meets
// it. Palette values are stored with red in the low byte.
TEST_F(paintbordertest, EightBitsRegistersColoursFrom68) {
    make(8, 256, 224);
    tbitmap pic = filled(256, 224, 0x0000FF);
    pic.setrgb(255, 223, 0xFF0000);  // met first: bottom row, right to left
    paintborder(*sink, pic, 48, 40, false);
    EXPECT_EQ(pixel(255, 223), 68u);
    EXPECT_EQ(pixel(0, 0), 69u);
    EXPECT_EQ(sink->pal[68], 0x0000FFu);  // red, stored red-low
    EXPECT_EQ(sink->pal[69], 0xFF0000u);
    EXPECT_EQ(screen->devicepal[69], 0xFF0000u);
}

// With too many colours for single entries, the border uses a fixed colour cube in entries 68 to
// 247, from black in 68 to white in 247.
TEST_F(paintbordertest, EightBitsWithManyColoursUsesTheDitheredCube) {
    make(8, 256, 224);
    tbitmap pic(256, 224, 32);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x) pic.setrgb(x, y, static_cast<uint32_t>(x << 16 | y << 8 | (x ^ y)));
    paintborder(*sink, pic, 48, 40, false);
    EXPECT_EQ(sink->pal[68], 0u);
    EXPECT_EQ(sink->pal[68 + 179], 0xFFFFFFu);
    EXPECT_EQ(sink->pal[68 + 1], 0x00003Fu);  // red level 1 of 4
    std::set<uint32_t> used;
    // Row 0 is a red ramp, so dithering picks more than two cube entries across its first 40
    // pixels.
    for (int x = 0; x < 40; ++x) used.insert(pixel(x, 0));
    EXPECT_GT(used.size(), 2u);  // a smooth ramp dithers between neighbours
    for (uint32_t v : used) EXPECT_TRUE(v >= 68 && v < 248);
}

// restorepicture writes a 24-bit picture through the palette sink. Reading it back with
// copytobitmap must give the same colours at every sampled pixel, and pal[7] must be unchanged.
TEST(restorepicture, ThirtyTwoBitPictureComesBackThroughThePalette) {
    auto out = std::make_unique<tgfxwrapnull>();
    out->setscreensize(160, 144);
    out->init();
    tgfxwrapnull* screen = out.get();
    tgfxoutpalwrapped sink(std::move(out));
    sink.setscreensize(160, 144);
    sink.initformat();
    sink.pal[7] = 0x123456;
    tbitmap pic(160, 144, 24);
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 160; ++x) pic.setrgb(x, y, static_cast<uint32_t>(x * 0x010101 + y));
    restorepicture(pic, sink);
    tbitmap back;
    sink.copytobitmap(back);
    for (int y = 0; y < 144; y += 7)
        for (int x = 0; x < 160; x += 3) ASSERT_EQ(back.rgb(x, y), pic.rgb(x, y));
    EXPECT_EQ(sink.pal[7], 0x123456u);
    EXPECT_FALSE(screen->locked());
}

}  // namespace
