#include "frontend/gfxloopvideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "video/gfxwrapnull.h"
#include "video/videosettings.h"

namespace {

constexpr uint32_t screencolour = 0x123456;

// A 32-bit null output of w x h (filled with 0x55) behind a sink kept
// locked after frames, as the window builds it; a full-screen one has the
// screen at (20, 18).
class loopvideotest : public ::testing::Test {
protected:
    void make(bool fullscreen, int w, int h) {
        auto output = std::make_unique<tgfxwrapnull>();
        output->wantbpp = 32;
        output->fullscreen = fullscreen;
        output->setscreensize(w, h);
        output->init();
        out = output.get();
        std::memset(out->softbuffer, 0x55, out->softsize);  // never drawn
        auto sink = std::make_unique<tgfxoutpalwrapped>(std::move(output));
        sink->setscreensize(160, 144);
        sink->initformat();
        setfixedcolors(*sink);
        sink->keeplocked = true;
        if (fullscreen) sink->offsetx = 20, sink->offsety = 18;
        sink->pal[1] = screencolour;
        sink->palchanged(1, 1);
        video.attach(std::move(sink));
    }

    // What the renderer does: every line in index 1, then its frameend.
    void renderframe() {
        tgfxoutpalwrapped& sink = *video.sink();
        sink.framebegin();
        for (int y = 0; y < 144; ++y) std::memset(sink.getline(y), 1, 160);
        sink.frameend();
    }

    uint32_t pixel(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, out->softbuffer + y * out->softpitch + x * 4, 4);
        return v & 0xFFFFFF;
    }

    tgfxloopvideo video;
    tgfxwrapnull* out = nullptr;
};

TEST_F(loopvideotest, OverlayLinesLandInTheScreenInTheFixedColours) {
    for (bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen);
        make(fullscreen, fullscreen ? 200 : 160, fullscreen ? 180 : 144);
        const int x0 = fullscreen ? 20 : 0, y0 = fullscreen ? 18 : 0;
        EXPECT_EQ(video.overlayline(0), nullptr) << "no frame was drawn into the chain";

        renderframe();
        EXPECT_EQ(video.overlayline(144), nullptr);
        for (int y : {3, 143}) {
            uint8_t* line = video.overlayline(y);
            ASSERT_NE(line, nullptr);
            std::fill(line, line + 160, tloopvideo::overlayblack);
            line[1] = tloopvideo::overlaywhite;
            line[2] = tloopvideo::overlaygreen;
        }
        video.frameend();
        EXPECT_FALSE(out->locked());
        for (int y : {3, 143}) {
            EXPECT_EQ(pixel(x0, y0 + y), 0x000000u);
            EXPECT_EQ(pixel(x0 + 1, y0 + y), 0xFFFFFFu);
            EXPECT_EQ(pixel(x0 + 2, y0 + y), 0x00FF00u);
            EXPECT_EQ(pixel(x0 + 159, y0 + y), 0x000000u);
        }
        // fast32 swaps red and blue
        EXPECT_EQ(pixel(x0, y0 + 2), 0x563412u);
        EXPECT_EQ(pixel(x0 + 159, y0 + 142), 0x563412u);
    }
}

TEST_F(loopvideotest, FrameRateIsDrawnOnlyInFullScreen) {
    make(false, 160, 144);
    EXPECT_EQ(video.fpsoverlay(), nullptr);
    video.showfps("11/11   ");
    renderframe();
    video.drawfps();
    video.frameend();
    EXPECT_EQ(pixel(10, 8), 0x563412u);

    make(true, 200, 180);
    ASSERT_NE(video.fpsoverlay(), nullptr);
    video.showfps("1");
    EXPECT_EQ(video.fpsoverlay()->framesleft(), 1) << "one frame per surface of the output";
    renderframe();
    video.drawfps();
    video.frameend();
    // The top of "1" is its column 2; the text sits at (8, 8) of the
    // output, outside the screen here.
    EXPECT_EQ(pixel(10, 8), 0xFFFFFFu);
    EXPECT_EQ(pixel(9, 8), 0x000000u);
    EXPECT_EQ(pixel(7, 8), 0x555555u) << "left of the text untouched";
    EXPECT_EQ(video.fpsoverlay()->framesleft(), 0);
}

}  // namespace
