#include <gtest/gtest.h>

#include <fstream>

#include "tempfolder.h"
#include "video/gfxoutpal.h"
#include "video/gfxwrapnull.h"
#include "video/imagefile.h"
#include "video/screenshots.h"

namespace {

class screenshottest : public ::testing::Test {
protected:
    void SetUp() override {
        auto out = std::make_unique<tgfxwrapnull>();
        out->setscreensize(160, 144);
        out->init();
        sink = std::make_unique<tgfxoutpalwrapped>(std::move(out));
        sink->setscreensize(160, 144);
        sink->initformat();
        sink->pal[3] = 0x0000FF;
        sink->palchanged(3, 1);
        sink->framebegin();
        sink->getline(10)[20] = 3;
        sink->frameend();
    }
    void touch(const std::string& name) { std::ofstream(dir.file(name)) << "x"; }

    ttempfolder dir;
    std::unique_ptr<tgfxoutpalwrapped> sink;
};

TEST_F(screenshottest, ContinuesAfterTheHighestNumber) {
    for (const char* name : {"rux00012.bmp", "RUX7.BMP", "rux00003.png", "ruxabc.bmp", "rux.bmp",
                             "rux-4.bmp", "other99.bmp", "rux00050.txt"})
        touch(name);
    tscreenshots shots(dir.path.string());
    EXPECT_EQ(shots.save(*sink), 14);  // reported: one past the number written
    EXPECT_EQ(shots.lastfile(), dir.file("rux00013.bmp"));
    EXPECT_EQ(shots.save(*sink), 15);
    EXPECT_TRUE(std::filesystem::exists(dir.file("rux00014.bmp")));
}

TEST_F(screenshottest, CreatesTheFolderAndStartsAtOne) {
    tscreenshots shots((dir.path / "scrnshot").string());
    shots.save(*sink);
    const tbitmap b = loadpicture((dir.path / "scrnshot" / "rux00001.bmp").string());
    EXPECT_EQ(b.width(), 160);
    EXPECT_EQ(b.height(), 144);
    EXPECT_EQ(b.rgb(20, 10), 0xFF0000u);
    EXPECT_EQ(b.rgb(21, 10), 0u);
}

TEST(screenshotname, AtLeastFiveDigits) {
    EXPECT_EQ(screenshotname(7), "rux00007.bmp");
    EXPECT_EQ(screenshotname(123456), "rux123456.bmp");
}

}  // namespace
