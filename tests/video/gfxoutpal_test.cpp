/*
 * Covers tgfxoutpalwrapped, which takes lines of 8-bit palette indices and writes them into the
 * surface of the output it wraps. pal holds colours as 0xBBGGRR, and convpal holds them in surface
 * format, updated only for ranges passed to palchanged. At 8 bpp (direct8) the lines are the
 * surface rows, and the palette goes to the device at framebegin. A frame is framebegin, getline
 * per row, then frameend, and each getline writes out the line before it. Unchanged lines may
 * carry over from the previous frame, including on the capture output, which alternates two
 * surfaces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "video/gfxoutpal.h"
#include "video/gfxwrapcapture.h"
#include "video/gfxwrapnull.h"

namespace {

// A null output with a channel layout of the test's choosing.
class tlayoutoutput : public tgfxwrapnull {
public:
    // A negative rs keeps the channel layout set by tgfxwrapnull::init; otherwise init overrides
    // it with these fields.
    int rs = -1, gs = 0, bs = 0, rb = 0, gb = 0, bb = 0;
    void init() override {
        tgfxwrapnull::init();
        if (rs >= 0) redshift = rs, greenshift = gs, blueshift = bs, redbits = rb, greenbits = gb, bluebits = bb;
    }
};

struct tsinksetup {
    tlayoutoutput* out = nullptr;
    std::unique_ptr<tgfxoutpalwrapped> sink;
};

// Takes ownership of custom when one is given. Leaves initformat to the caller, so tests can check
// how it fails, and keeps a raw pointer to the output, which the sink owns.
tsinksetup makesink(int bpp, int w = 4, int h = 2, tlayoutoutput* custom = nullptr) {
    tsinksetup s;
    auto out = custom ? std::unique_ptr<tlayoutoutput>(custom) : std::make_unique<tlayoutoutput>();
    out->wantbpp = bpp;
    out->setscreensize(w, h);
    out->init();
    s.out = out.get();
    s.sink = std::make_unique<tgfxoutpalwrapped>(std::move(out));
    s.sink->setscreensize(w, h);
    return s;
}

// Copies one pixel's bytesperpixel bytes from the surface into a 32-bit value.
uint32_t surfacepixel(const tgfxwrap& o, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, o.softbuffer + y * o.softpitch + x * o.bytesperpixel, static_cast<size_t>(o.bytesperpixel));
    return v;
}

struct tformatcase {
    int bpp;
    uint32_t expected;  // pal colour 0x336699 (red 0x99, blue 0x33) in the surface
};

class pixelformattest : public ::testing::TestWithParam<tformatcase> {};

// Row 1 gets index 7 at x 0 to 2 and index 0 at x 3. Row 0 is never written, so it stays 0.
TEST_P(pixelformattest, LinesArriveInTheSurfaceFormat) {
    const tformatcase& c = GetParam();
    tsinksetup s = makesink(c.bpp);
    s.sink->initformat();
    s.sink->pal[7] = 0x336699;
    s.sink->palchanged(7, 1);
    s.sink->framebegin();
    uint8_t* line = s.sink->getline(1);
    ASSERT_NE(line, nullptr);
    std::memset(line, 7, 4);
    line[3] = 0;
    s.sink->frameend();
    EXPECT_EQ(surfacepixel(*s.out, 2, 1), c.expected);
    EXPECT_EQ(surfacepixel(*s.out, 3, 1), 0u);
    EXPECT_EQ(surfacepixel(*s.out, 2, 0), 0u);
}

// The stored 0x336699 turns into 0x996633, with red high, at 24 and 32 bpp. At 16 bpp it becomes
// 5-6-5: 0x99 >> 3 = 19, 0x66 >> 2 = 25 and 0x33 >> 3 = 6 give 19 << 11 | 25 << 5 | 6 = 0x9B26.
INSTANTIATE_TEST_SUITE_P(formats, pixelformattest,
                         ::testing::Values(tformatcase{32, 0x996633}, tformatcase{24, 0x996633},
                                           tformatcase{16, (0x99u >> 3) << 11 | (0x66u >> 2) << 5 | (0x33u >> 3)}));

TEST(gfxoutpal, EightBitLinesAreTheSurfaceAndThePaletteGoesOncePerFrame) {
    tsinksetup s = makesink(8);
    s.sink->initformat();
    EXPECT_TRUE(s.sink->direct8);
    for (int i = 0; i < 5; ++i) {
        s.sink->pal[i] = 0x010203u * static_cast<uint32_t>(i);
        s.sink->palchanged(i, 1);
    }
    // palchanged only marks entries as changed. Nothing reaches the device until framebegin, and
    // then only when an entry has changed since the last send; 0x010203 * 4 = 0x04080C.
    EXPECT_EQ(s.out->setpalcount, 0);
    s.sink->framebegin();
    EXPECT_EQ(s.out->setpalcount, 1);
    EXPECT_EQ(s.out->devicepal[4], 0x04080Cu);
    uint8_t* line = s.sink->getline(1);
    // At 8 bpp the line handed out is surface row 1 itself, so no copy is made.
    EXPECT_EQ(line, s.out->softbuffer + s.out->softpitch);
    s.sink->frameend();
    s.sink->framebegin();
    EXPECT_EQ(s.out->setpalcount, 1);  // nothing changed since
    s.sink->frameend();
}

TEST(gfxoutpal, OnePaletteEntryChangesOneColour) {
    tsinksetup s = makesink(32);
    s.sink->initformat();
    s.sink->pal[1] = 0x0000FF;
    s.sink->pal[2] = 0x00FF00;
    s.sink->palchanged(0, 256);
    s.sink->pal[1] = 0xFF0000;
    s.sink->pal[2] = 0xFFFFFF;  // not reported: stays as converted before
    s.sink->palchanged(1, 1);
    // A 32-bit surface holds red high, so the stored 0xFF0000 becomes 0x0000FF. Entry 2 was not
    // reported again, so it keeps the conversion of 0x00FF00.
    EXPECT_EQ(s.sink->convpal[1], 0x0000FFu);
    EXPECT_EQ(s.sink->convpal[2], 0x00FF00u);
}

TEST(gfxoutpal, NextLineFlushesThePreviousOne) {
    tsinksetup s = makesink(32);
    s.sink->initformat();
    s.sink->keeplocked = true;
    s.sink->pal[3] = 0xFFFFFF;
    s.sink->palchanged(3, 1);
    s.sink->framebegin();
    std::memset(s.sink->getline(0), 3, 4);
    // Row 0 is still only in the line buffer. The next getline writes it to the surface.
    EXPECT_EQ(surfacepixel(*s.out, 0, 0), 0u);
    s.sink->getline(1);
    EXPECT_EQ(surfacepixel(*s.out, 0, 0), 0xFFFFFFu);
    s.sink->frameend();
    // keeplocked leaves the output locked after frameend; the next frame with keeplocked cleared
    // unlocks it.
    EXPECT_TRUE(s.out->locked());  // left for overlays
    s.sink->keeplocked = false;
    s.sink->framebegin();
    s.sink->frameend();
    EXPECT_FALSE(s.out->locked());
}

TEST(gfxoutpal, NoLinesOutsideAFrame) {
    tsinksetup s = makesink(32);
    s.sink->initformat();
    // Outside framebegin and frameend, getline returns nullptr.
    EXPECT_EQ(s.sink->getline(0), nullptr);
}

TEST(gfxoutpal, OffsetMovesThePicture) {
    tsinksetup s = makesink(32, 4, 4);
    s.sink->initformat();
    s.sink->width = 2;  // a 2 x 2 picture inside the 4 x 4 surface
    s.sink->offsetx = 1;
    s.sink->offsety = 2;
    s.sink->pal[9] = 0x112233;
    s.sink->palchanged(9, 1);
    s.sink->framebegin();
    std::memset(s.sink->getline(0), 9, 2);
    s.sink->frameend();
    EXPECT_EQ(surfacepixel(*s.out, 1, 2), 0x332211u);
    EXPECT_EQ(surfacepixel(*s.out, 2, 2), 0x332211u);
    EXPECT_EQ(surfacepixel(*s.out, 3, 2), 0u);
}

TEST(gfxoutpal, Errors) {
    auto* odd = new tlayoutoutput;
    // A layout with red at shift 0 and blue at 16 makes initformat throw. A sink that was never
    // sized throws from framebegin.
    odd->rs = 0, odd->gs = 8, odd->bs = 16, odd->rb = odd->gb = odd->bb = 8;  // blue high
    tsinksetup s = makesink(32, 4, 2, odd);
    try {
        s.sink->initformat();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "gfxoutpalwrapped: unsupported pixel format");
    }
    auto out = std::make_unique<tgfxwrapnull>();
    out->setscreensize(4, 2);
    out->init();
    tgfxoutpalwrapped unsized(std::move(out));
    try {
        unsized.framebegin();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "gfxout: scanlinebuf not allocated (need to call setscreensize)");
    }
}

// An output that says whether its surface still holds the last frame.
class tholdingoutput : public tlayoutoutput {
public:
    bool holds = true;
    // holds is what the output reports when asked whether its surface still has the last frame.
    bool holdslastframe() const override { return holds; }
};

struct treusecase {
    const char* name;
    bool holds;
    bool newcolour;   // palette entry 7 changes between the frames
    bool drawnover;   // something else writes the surface between the frames
    bool lineedit;    // line 1 changes between the frames
};

class linereusetest : public ::testing::TestWithParam<treusecase> {};

// The second frame of the same lines must still leave the surface showing
// them in the palette's present colours.
TEST_P(linereusetest, SurfaceShowsTheSecondFrame) {
    const treusecase& c = GetParam();
    auto* out = new tholdingoutput;
    out->holds = c.holds;
    tsinksetup s = makesink(32, 4, 2, out);
    s.sink->initformat();
    s.sink->pal[7] = 0x112233;
    s.sink->pal[8] = 0x445566;
    s.sink->palchanged(7, 2);
    // Both rows get index 7, and the last pixel of row 1 gets second, so lineedit changes exactly
    // one pixel between frames.
    auto frame = [&](uint8_t second) {
        s.sink->framebegin();
        std::memset(s.sink->getline(0), 7, 4);
        std::memset(s.sink->getline(1), 7, 4);
        s.sink->getline(1)[3] = second;
        s.sink->frameend();
    };
    frame(7);
    if (c.newcolour) {
        s.sink->pal[7] = 0xABCDEF;
        s.sink->palchanged(7, 1);
    }
    if (c.drawnover) std::memset(s.out->softbuffer, 0x5A, s.out->softsize);
    frame(c.lineedit ? 8 : 7);
    // Expected surface values with red high: 0x112233 shows as 0x332211, 0xABCDEF as 0xEFCDAB and
    // entry 8's 0x445566 as 0x665544.
    const uint32_t seven = c.newcolour ? 0xEFCDABu : 0x332211u;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(surfacepixel(*s.out, x, y), (c.lineedit && y == 1 && x == 3) ? 0x665544u : seven)
                << c.name << " at " << x << "," << y;
}

// drawnover is only paired with holds false, an output that admits its surface no longer has the
// previous frame, so every line has to be written again.
INSTANTIATE_TEST_SUITE_P(cases, linereusetest,
                         ::testing::Values(treusecase{"same lines", true, false, false, false},
                                           treusecase{"palette changed", true, true, false, false},
                                           treusecase{"one line changed", true, false, false, true},
                                           treusecase{"output drawn over", false, false, true, false},
                                           treusecase{"drawn over, palette changed", false, true, true, false}));

// Each of its surfaces holds a frame only once one was finished in it since
// it was last sized or set up; unlocked, it answers for the next to be drawn.
TEST(gfxoutpal, CaptureHoldsItsFrameUntilResized) {
    tgfxwrapcapture capture;
    capture.setscreensize(4, 2);
    capture.init();
    EXPECT_FALSE(capture.holdslastframe());
    auto drawframe = [&capture] {
        capture.lock();
        const bool held = capture.holdslastframe();
        capture.unlock();
        capture.present();
        return held;
    };
    EXPECT_FALSE(drawframe());  // the first surface
    EXPECT_FALSE(drawframe());  // the second
    EXPECT_TRUE(drawframe());   // the first again
    EXPECT_TRUE(capture.holdslastframe());
    // Resizing, or running init again, drops whatever frame each surface had held.
    capture.setscreensize(4, 2);
    EXPECT_FALSE(capture.holdslastframe());
    EXPECT_FALSE(drawframe());
    capture.init();
    EXPECT_FALSE(capture.holdslastframe());
}

// The capture draws each frame into another surface; a line is copied from
// the frame before only while it has the same indices in the same colours.
TEST(gfxoutpal, CaptureFramesShowTheirOwnColours) {
    auto owned = std::make_unique<tgfxwrapcapture>();
    tgfxwrapcapture& capture = *owned;
    capture.setscreensize(4, 1);
    capture.init();
    tgfxoutpalwrapped sink(std::move(owned));
    sink.setscreensize(4, 1);
    sink.initformat();
    struct tstep {
        uint32_t colour;  // palette entry 7 while the frame is drawn
        uint8_t index;    // every pixel's
    };
    // The steps repeat a frame, change the colour, repeat it, change only the index, go back to
    // index 7 in a colour the other surface last showed with index 0, and end on a new colour.
    const tstep steps[] = {{0x112233, 7}, {0x112233, 7}, {0x445566, 7}, {0x445566, 7},
                           {0x445566, 0}, {0x445566, 7}, {0x778899, 7}};
    for (const tstep& step : steps) {
        if (sink.pal[7] != step.colour) {
            sink.pal[7] = step.colour;
            sink.palchanged(7, 1);
        }
        sink.framebegin();
        std::memset(sink.getline(0), step.index, 4);
        sink.frameend();
        sink.present();
        // Entry 0 is expected to show black. The next line turns the stored 0xBBGGRR into the
        // 0xRRGGBB that rgb returns.
        const uint32_t bgr = step.index == 7 ? step.colour : 0;
        const uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | (bgr >> 16);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(capture.shownframe().rgb(x, 0), rgb) << std::hex << step.colour;
    }
}

struct tcopycase {
    int bpp;
    int bitmapbpp;
};

class copytobitmaptest : public ::testing::TestWithParam<tcopycase> {};

// 8, 16 and 24 bpp keep their depth in the bitmap, and 32 bpp gives a 24-bit bitmap. The stored
// 0xFF8040 reads back as 0x4080FF, and at 16 bpp it is first rounded through 5-6-5. copytobitmap
// must leave the sink outside a frame.
TEST_P(copytobitmaptest, KeepsOrWidensTheFormat) {
    const tcopycase& c = GetParam();
    tsinksetup s = makesink(c.bpp);
    s.sink->initformat();
    s.sink->pal[5] = 0xFF8040;  // blue 0xFF, green 0x80, red 0x40
    s.sink->palchanged(5, 1);
    s.sink->framebegin();
    s.sink->getline(1)[2] = 5;
    s.sink->frameend();
    tbitmap b;
    s.sink->copytobitmap(b);
    EXPECT_EQ(b.bpp(), c.bitmapbpp);
    ASSERT_EQ(b.width(), 4);
    const uint32_t want = c.bpp == 16 ? rgbfrom565(rgbto565(0x4080FF)) : 0x4080FF;
    EXPECT_EQ(b.rgb(2, 1), want);
    EXPECT_FALSE(s.sink->inframe);
}

INSTANTIATE_TEST_SUITE_P(formats, copytobitmaptest,
                         ::testing::Values(tcopycase{8, 8}, tcopycase{16, 16}, tcopycase{24, 24},
                                           tcopycase{32, 24}));

}  // namespace
