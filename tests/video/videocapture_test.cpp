#include <gtest/gtest.h>

#include <stdexcept>

#include "base/settings.h"
#include "tempfolder.h"
#include "video/imagefile.h"
#include "video/videocapture.h"

namespace {

class capturetest : public ::testing::Test {
protected:
    void SetUp() override {
        setdefaults(activesettings);
        video = std::make_unique<tvideocapture>(activesettings);
        tgbdrawrux& r = video->renderer();
        r.vram = vram;
        r.oam = oam;
        r.palram = palram;
        r.lcdc = 0x91;
        r.bgp = 0xE4;
        r.init();
    }
    void frame(int lines = 144) {
        tgbdrawrux& r = video->renderer();
        r.framebegin();
        for (int ly = 0; ly < lines; ++ly) {
            r.linestart(ly);
            r.drawline(ly);
        }
        if (lines == 144) r.frameend();
    }

    uint8_t vram[0x4000] = {};
    uint8_t oam[160] = {};
    uint16_t palram[64] = {};
    std::unique_ptr<tvideocapture> video;
};

TEST_F(capturetest, KeepsTheLastCompleteFrameInRgb) {
    EXPECT_FALSE(video->hasframe());
    EXPECT_THROW(video->save("x.png"), std::runtime_error);
    for (int r = 0; r < 8; ++r) vram[2 * r + 1] = 0xFF, video->renderer().vramwrite(0, 2 * r + 1);
    frame();  // every tile colour 2: default shade 2 is 0x346856
    ASSERT_TRUE(video->hasframe());
    EXPECT_EQ(video->lastframe().width(), 160);
    EXPECT_EQ(video->lastframe().height(), 144);
    EXPECT_EQ(video->lastframe().rgb(100, 100), 0x346856u);

    video->renderer().bgp = 0xFF;
    frame(70);  // a frame cut short does not replace the kept one
    EXPECT_EQ(video->framecount(), 1u);
    EXPECT_EQ(video->lastframe().rgb(0, 0), 0x346856u);
}

// Once frames are presented the capture shows the last one presented, and
// frames finished after it, in the other buffer, must not show through.
TEST_F(capturetest, ShowsThePresentedFrameWhileLaterOnesFinish) {
    for (int r = 0; r < 8; ++r) vram[2 * r + 1] = 0xFF, video->renderer().vramwrite(0, 2 * r + 1);
    frame();
    video->renderer().present();
    video->renderer().bgp = 0xFF;
    frame();
    EXPECT_EQ(video->lastframe().rgb(100, 100), 0x346856u);
    video->renderer().present();
    const uint32_t darkest = video->lastframe().rgb(100, 100);
    EXPECT_NE(darkest, 0x346856u);
    for (int i = 0; i < 3; ++i) {
        video->renderer().bgp = i % 2 ? 0xFF : 0xE4;
        frame();
        EXPECT_EQ(video->lastframe().rgb(100, 100), darkest) << "frame " << i;
    }
    video->renderer().present();
    EXPECT_EQ(video->lastframe().rgb(100, 100), 0x346856u);
    EXPECT_EQ(video->framecount(), 5u);
}

// Each frame is drawn into a surface of its own while the last finished
// and the shown ones stay whole: a line the same as in the frame before must
// still be drawn into a surface that held another frame.
TEST_F(capturetest, UnchangedLinesReachEverySurface) {
    for (int r = 0; r < 8; ++r) vram[2 * r + 1] = 0xFF, video->renderer().vramwrite(0, 2 * r + 1);
    struct tstep {
        uint8_t bgp;
        bool present;
    };
    const tstep steps[] = {{0xE4, true},  {0xFF, true},  {0xFF, true},  {0xE4, true},  {0xE4, false},
                           {0xFF, false}, {0xFF, false}, {0xE4, false}, {0xFF, true},  {0xE4, true},
                           {0xE4, true},  {0xE4, true},  {0xFF, true}};
    uint32_t shown = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        video->renderer().bgp = steps[i].bgp;
        frame();
        if (steps[i].present) {
            video->renderer().present();
            shown = steps[i].bgp == 0xE4 ? 0x346856u : 0x081820u;
        }
        EXPECT_EQ(video->lastframe().rgb(100, 100), shown) << "step " << i;
        EXPECT_EQ(video->lastframe().rgb(3, 140), shown) << "step " << i;
    }
}

TEST_F(capturetest, LcdOffFrameIsKeptToo) {
    video->renderer().drawlcdoff();
    EXPECT_EQ(video->lastframe().rgb(5, 5), 0xE0F8D0u);  // the lightest default shade
}

TEST_F(capturetest, WritesPngAndBmp) {
    ttempfolder dir;
    frame();
    video->save(dir.file("shot.png"));
    video->save(dir.file("shot.bmp"));
    for (const char* name : {"shot.png", "shot.bmp"}) {
        const tbitmap b = loadpicture(dir.file(name));
        ASSERT_EQ(b.width(), 160) << name;
        EXPECT_EQ(b.rgb(159, 143), 0xE0F8D0u) << name;
    }
}

}  // namespace
