/*
 * Covers the output chain. This includes null back-end setup and errors, channel layout from a bit
 * mask, the row filters used by the doubler and antiflicker stages, and those stages wrapped
 * around a null output. It also covers how addstages drops stages that cannot start, and how the
 * chooser picks a registered back end from a tgfxchoice or from the settings. errortext runs a
 * call and returns its exception text, or "(no error)" when nothing is thrown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/settings.h"
#include "video/gfxchooser.h"
#include "video/gfxfilters.h"
#include "video/gfxwrapantiflicker.h"
#include "video/gfxwrapdoubler.h"
#include "video/gfxwrapnull.h"
#include "video/gfxwrapproxy.h"

namespace {

std::string errortext(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Returns a null output that init has already set up at the given depth and size.
std::unique_ptr<tgfxwrapnull> nulloutput(int bpp, int w, int h) {
    auto out = std::make_unique<tgfxwrapnull>();
    out->wantbpp = bpp;
    out->setscreensize(w, h);
    out->init();
    return out;
}

uint32_t pixel(const tgfxwrap& o, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, o.softbuffer + y * o.softpitch + x * o.bytesperpixel, static_cast<size_t>(o.bytesperpixel));
    return v;
}

// Writes through lockedrow; every test here calls it between lock and unlock.
void setpixel(tgfxwrap& o, int x, int y, uint32_t v) {
    std::memcpy(o.lockedrow(y) + x * o.bytesperpixel, &v, static_cast<size_t>(o.bytesperpixel));
}

TEST(gfxwrapnull, ErrorsAndSurface) {
    tgfxwrapnull empty;
    EXPECT_EQ(errortext([&] { empty.init(); }), "tgfxwrapnull.init: width or height is 0");
    tgfxwrapnull odd;
    odd.wantbpp = 12;
    odd.setscreensize(4, 4);
    EXPECT_EQ(errortext([&] { odd.init(); }), "unsupported bits per pixel");

    // 5 pixels at 3 bytes need 15 bytes, so the pitch rounds up to 16, and 3 rows take 48 bytes.
    auto out = nulloutput(24, 5, 3);
    EXPECT_EQ(out->softpitch, 16);  // 15 bytes rounded up to a multiple of 4
    EXPECT_EQ(out->softsize, 48u);
    EXPECT_EQ(errortext([&] { out->setpal(out->devicepal); }), "tgfxwrap.setpal: operation not supported");
    out->lock();
    EXPECT_EQ(errortext([&] { out->setscreensize(2, 2); }), "tgfxwrapnull.setscreensize: called inside frame");
    out->unlock();
    // Asking for 0 bpp gives a 32-bit surface.
    EXPECT_EQ(nulloutput(0, 2, 2)->bpp, 32);

    tgfxwrapnull nobpp;
    EXPECT_EQ(errortext([&] { nobpp.fakeinitialise(); }), "tgfxwrap.fakeinitialise: bpp = 0");
}

TEST(gfxwrap, LayoutFromMasks) {
    int shift = 0, bits = 0;
    // 0x07E0 sets bits 5 to 10, giving shift 5 and 6 bits.
    masklayout(0x07E0, shift, bits);
    EXPECT_EQ(shift, 5);
    EXPECT_EQ(bits, 6);
    masklayout(0xFF0000, shift, bits);
    EXPECT_EQ(shift, 16);
    EXPECT_EQ(bits, 8);
}

TEST(gfxfilters, BlendAndHalve) {
    uint8_t a[4] = {0xFF, 0xFF, 0xFF, 0x00}, b[4] = {0, 0, 0, 0}, out[4];
    // The results match halving each input before adding. At one byte a pixel, 0xFF and 0 give
    // 0x7F. At 16 bpp each 5-6-5 channel halves (31 to 15, 63 to 31), so 0xFFFF and 0 give 0x7BEF.
    blendrow(out, a, b, 1, 4);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[2], 0x7F);
    uint16_t x = 0xFFFF, y = 0x0000, r = 0;
    blendrow(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&x), reinterpret_cast<uint8_t*>(&y), 1, 2);
    EXPECT_EQ(r, 0x7BEF);
    uint8_t c[3] = {0x80, 0x81, 0xFE}, d[3] = {0x80, 0x01, 0x02};
    // At 24 bpp the bytes are halved one by one: 0x81 and 0x01 give 0x40 + 0x00 = 0x40, not 0x41,
    // and 0xFE and 0x02 give 0x7F + 0x01 = 0x80.
    blendrow(c, c, d, 1, 3);  // a 24-bit pixel: bytewise, no whole word
    EXPECT_EQ(c[0], 0x80);
    EXPECT_EQ(c[1], 0x40);
    EXPECT_EQ(c[2], 0x80);
    uint16_t h = 0xFFFF;
    halfrow(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h), 1, 2);
    EXPECT_EQ(h, 0x7BEF);
}

TEST(gfxfilters, DoublingInPlace) {
    for (int bytes : {1, 2, 3, 4}) {
        uint8_t row[3 * 4 * 2] = {};
        for (int i = 0; i < 3 * bytes; ++i) row[i] = static_cast<uint8_t>(i + 1);
        // Source and destination are the same buffer, yet after doubling, pixel p holds source
        // pixel p / 2 at each depth from 1 to 4 bytes.
        doublerow(row, row, 3, bytes);
        for (int p = 0; p < 6; ++p)
            for (int k = 0; k < bytes; ++k)
                ASSERT_EQ(row[p * bytes + k], (p / 2) * bytes + k + 1) << bytes << " bytes, pixel " << p;
    }
}

struct tdoublercase {
    int mode;
    int bpp;
    uint32_t pixel;
    uint32_t below;  // the scanline under it
    int effectivemode;
};

class doublertest : public ::testing::TestWithParam<tdoublercase> {};

TEST_P(doublertest, RowsAndScanlines) {
    const tdoublercase& c = GetParam();
    // The 8 x 6 back end gives a 4 x 3 doubler surface. Pixel (1, 2) becomes (2, 4) and (3, 4),
    // and row 5 under them depends on the mode. The 0x55 fill and the two frames check that row 5
    // is written every time.
    auto inner = nulloutput(c.bpp, 8, 6);
    tgfxwrapnull* back = inner.get();
    for (size_t i = 0; i < back->softsize; ++i) back->softbuffer[i] = 0x55;  // stale picture
    tgfxwrapdoubler d(c.mode, std::move(inner));
    d.init();
    EXPECT_EQ(d.mode, c.effectivemode);
    EXPECT_EQ(d.surfacewidth, 4);
    EXPECT_EQ(d.surfaceheight, 3);
    for (int frame = 0; frame < 2; ++frame) {
        d.lock();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) setpixel(d, x, y, x == 1 && y == 2 ? c.pixel : 0);
        d.unlock();
        EXPECT_EQ(pixel(*back, 2, 4), c.pixel);
        EXPECT_EQ(pixel(*back, 3, 4), c.pixel);
        EXPECT_EQ(pixel(*back, 3, 5), c.below);
        EXPECT_EQ(pixel(*back, 1, 4), 0u);
    }
}

// Mode 1 repeats the row, mode 2 leaves a black line, and mode 3 halves it (0xFFFFFF to 0x7F7F7F,
// 0xFFFF to 0x7BEF). At 8 bpp mode 3 falls back to mode 1.
INSTANTIATE_TEST_SUITE_P(modes, doublertest,
                         ::testing::Values(tdoublercase{1, 32, 0xFFFFFF, 0xFFFFFF, 1},
                                           tdoublercase{2, 32, 0xFFFFFF, 0, 2},
                                           tdoublercase{3, 32, 0xFFFFFF, 0x7F7F7F, 3},
                                           tdoublercase{3, 16, 0xFFFF, 0x7BEF, 3},
                                           tdoublercase{3, 8, 0xAB, 0xAB, 1},
                                           tdoublercase{1, 24, 0x123456, 0x123456, 1}));

// After a repaint the black scanlines are drawn for as many frames as the
// output has buffers; then they are left alone.
TEST(doubler, ScanlinesBlackOnlyAfterRepaint) {
    auto inner = nulloutput(32, 4, 4);
    tgfxwrapnull* back = inner.get();
    for (size_t i = 0; i < back->softsize; ++i) back->softbuffer[i] = 0x55;
    tgfxwrapdoubler d(tgfxwrapdoubler::scanlines, std::move(inner));
    d.init();
    d.lock();
    d.unlock();  // serves the back end's repaint request, set by its init
    EXPECT_EQ(pixel(*back, 0, 1), 0u);
    back->lock();
    setpixel(*back, 0, 1, 0xABCDEF);  // as if something drew into the gap
    back->unlock();
    d.lock();
    d.unlock();
    // After the frames that followed the repaint, the gap rows are no longer written, so the
    // colour drawn into them stays.
    EXPECT_EQ(pixel(*back, 0, 1), 0xABCDEFu);
}

TEST(doubler, RejectsOddDepths) {
    auto inner = nulloutput(32, 4, 4);
    // Changing bpp after the inner output's init makes the doubler's own init fail.
    inner->bpp = 12;
    tgfxwrapdoubler d(1, std::move(inner));
    EXPECT_EQ(errortext([&] { d.init(); }), "unsupported bpp 12");
}

TEST(antiflicker, BlendsWithThePreviousFrame) {
    auto inner = nulloutput(32, 2, 1);
    tgfxwrapnull* back = inner.get();
    tgfxwrapantiflicker a(std::move(inner));
    a.init();
    // Two buffers: the new frame and the one before it.
    EXPECT_EQ(a.buffercount(), 2);
    a.lock();
    setpixel(a, 0, 0, 0xFFFFFF);
    a.unlock();
    // With no earlier frame the pixel blends with itself: 0x7F + 0x7F = 0xFE per byte. The next
    // frame gives 0x7F + 0x00.
    EXPECT_EQ(pixel(*back, 0, 0), 0xFEFEFEu);  // first frame: blended with itself
    a.lock();
    setpixel(a, 0, 0, 0x000000);
    a.unlock();
    EXPECT_EQ(pixel(*back, 0, 0), 0x7F7F7Fu);
}

// Screenshots, movie frames and the picture kept across a rebuild lock the
// chain only to read it: they must see the newest frame, and the blending of
// the next frame must not notice them.
TEST(antiflicker, ReadersSeeTheNewestFrame) {
    auto inner = nulloutput(32, 2, 1);
    tgfxwrapnull* back = inner.get();
    tgfxwrapantiflicker a(std::move(inner));
    a.init();
    auto lent = [&a] {
        uint32_t v = 0;
        std::memcpy(&v, a.lockedrow(0), 4);
        return v;
    };
    for (uint32_t value : {0x102030u, 0x405060u}) {
        a.lock();
        setpixel(a, 0, 0, value);
        a.unlock();
    }
    a.lock();
    // Two readers in a row each see the frame last drawn, not a blend.
    EXPECT_EQ(lent(), 0x405060u);
    a.unlock();
    a.lock();
    EXPECT_EQ(lent(), 0x405060u) << "a second reader";
    setpixel(a, 0, 0, 0x000000);
    a.unlock();
    // The blend uses 0x405060, not a locked-only reader pass: halving 0x40, 0x50, 0x60 gives
    // 0x202830.
    EXPECT_EQ(pixel(*back, 0, 0), 0x202830u) << "blended with the newest frame";
}

TEST(antiflicker, NeedsSixteenBits) {
    tgfxwrapantiflicker a(nulloutput(8, 2, 2));
    // Antiflicker needs at least 16 bpp, and a proxy with nothing to wrap refuses to start.
    EXPECT_EQ(errortext([&] { a.init(); }), "unsupported bpp 8");
    tgfxwrapproxy empty;
    EXPECT_EQ(errortext([&] { empty.init(); }), "proxy: orig not set");
}

TEST(chain, StagesThatCannotStartAreLeftOut) {
    // At 8 bpp the antiflicker stage cannot start, so only the doubler remains. At 32 bpp both
    // stay, and the surface is 320 / 2 = 160 wide.
    std::unique_ptr<tgfxwrap> chain = addstages(nulloutput(8, 320, 288), 3, true);
    EXPECT_EQ(chain->description(), "doubler->null");
    chain = addstages(nulloutput(32, 320, 288), 1, true);
    EXPECT_EQ(chain->description(), "antiflicker->doubler->null");
    EXPECT_EQ(chain->surfacewidth, 160);
}

// Test back ends: one that always starts, one that never does, and a
// stand-in for the window output the chooser falls back to.
class tworking : public tgfxwrapnull {
public:
    std::string name() const override { return "working"; }
    int priority() const override { return 50; }
};
class tbroken : public tgfxwrapnull {
public:
    std::string name() const override { return "broken"; }
    int priority() const override { return 100; }
    void init() override { throw std::runtime_error("no device"); }
};
class tdib : public tgfxwrapnull {
public:
    std::string name() const override { return "dib"; }
    int priority() const override { return -100; }
    bool canuse(bool fullscreen) const override { return !fullscreen; }
};
class twindowonly : public tgfxwrapnull {
public:
    std::string name() const override { return "windowonly"; }
    int priority() const override { return 10; }
    bool canuse(bool fullscreen) const override { return !fullscreen; }
};

class chooser : public ::testing::Test {
protected:
    // Registers the four back ends once for the whole suite.
    static void SetUpTestSuite() {
        registeroutput([] { return std::make_unique<tworking>(); });
        registeroutput([] { return std::make_unique<tbroken>(); });
        registeroutput([] { return std::make_unique<tdib>(); });
        registeroutput([] { return std::make_unique<twindowonly>(); });
    }
};

// broken ranks highest but throws from init, so working is taken; the default choice gives a
// 160-wide surface.
TEST_F(chooser, AutoTakesTheHighestPriorityThatStarts) {
    tgfxchoice c;
    std::unique_ptr<tgfxwrap> out = selectoutput(c);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->name(), "working");
    EXPECT_EQ(out->surfacewidth, 160);
}

TEST_F(chooser, RequestedBackEndFallsBackToDib) {
    tgfxchoice c;
    c.requested = "BROKEN";
    // A requested back end that fails falls back to dib. "Null" finds the null back end by name
    // even though auto never chose it.
    EXPECT_EQ(selectoutput(c)->name(), "dib");
    c.requested = "Null";
    EXPECT_EQ(selectoutput(c)->name(), "null");  // only by name
}

TEST_F(chooser, FullscreenFallsBackToWindowed) {
    tgfxchoice c;
    c.requested = "windowonly";
    c.fullscreen = true;
    // windowonly cannot go full screen, so it starts windowed and fullscreen is cleared.
    std::unique_ptr<tgfxwrap> out = selectoutput(c);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->name(), "windowonly");
    EXPECT_FALSE(out->fullscreen);
    EXPECT_EQ(out->surfacewidth, 160);
}

TEST_F(chooser, FakeFullscreenWrapsAWindowedOutput) {
    struct twindow : tgfxwindow {
        bool* shown;
        explicit twindow(bool* s) : shown(s) {}
        void show() override { *shown = true; }
    };
    bool shown = false;
    tgfxchoice c;
    c.requested = "windowonly";
    c.fullscreen = true;
    c.fakefullscreen = true;
    c.createwindow = [&] { return std::make_unique<twindow>(&shown); };
    // With fakefullscreen, the windowed back end is wrapped and reports full screen. The window
    // comes from createwindow and is shown.
    std::unique_ptr<tgfxwrap> out = selectoutput(c);
    EXPECT_EQ(out->description(), "fakefullscreen->windowonly");
    EXPECT_TRUE(out->fullscreen);
    EXPECT_TRUE(out->window);
    EXPECT_TRUE(shown);
}

TEST(chooserSettings, DepthSizesAndFlags) {
    const int bpp[][2] = {{0, 0}, {1, 8}, {2, 16}, {3, 24}, {4, 32}, {5, 0}, {7, 0}, {15, 15}, {-1, 0}};
    // Settings 1 to 4 give 8, 16, 24 and 32 bpp, and 15 passes through. 0, 5, 7 and -1 give 0.
    for (const auto& b : bpp) EXPECT_EQ(bppfromsetting(b[0]), b[1]) << b[0];
    settingsblock s;
    setdefaults(s);
    s.Doubler = 2;
    s.DDrawFSWidth = "800";
    s.DDrawFSHeight = "six hundred";
    s.DDrawFSHz = "75";
    s.TripleBuffer = true;
    // Doubler 2 gives 320 x 288. The non-numeric height comes out as 480, the numeric width and
    // rate are parsed, and the back end requested is "auto".
    tgfxchoice c = choicefromsettings(s, true, false);
    EXPECT_EQ(c.width, 320);
    EXPECT_EQ(c.height, 288);
    EXPECT_EQ(c.fswidth, 800);
    EXPECT_EQ(c.fsheight, 480);
    EXPECT_EQ(c.refreshrate, 75);
    EXPECT_TRUE(c.triplebuffer);
    EXPECT_EQ(c.requested, "auto");
}

}  // namespace
