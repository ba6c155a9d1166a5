#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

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
    EXPECT_EQ(shots.save(*sink, false), 14);  // reported: one past the number written
    EXPECT_EQ(shots.lastfile(), dir.file("rux00013.bmp"));
    EXPECT_EQ(shots.save(*sink, true), 15);
    EXPECT_TRUE(std::filesystem::exists(dir.file("rux00014.png")));
}

// Either format counts: a PNG numbered above every BMP comes first.
TEST_F(screenshottest, NumbersContinueAcrossFormats) {
    for (const char* name : {"rux00012.bmp", "rux00020.PNG"}) touch(name);
    tscreenshots shots(dir.path.string());
    EXPECT_EQ(shots.save(*sink, false), 22);
    EXPECT_EQ(shots.lastfile(), dir.file("rux00021.bmp"));
}

// The picture is the same in both formats; the BMP is the file written
// before PNG existed, byte for byte as savebmp writes it.
TEST_F(screenshottest, CreatesTheFolderAndStartsAtOne) {
    for (bool png : {true, false}) {
        SCOPED_TRACE(png ? "png" : "bmp");
        ttempfolder folder;
        tscreenshots shots((folder.path / "scrnshot").string());
        shots.save(*sink, png);
        std::string file = (folder.path / "scrnshot" / (png ? "rux00001.png" : "rux00001.bmp")).string();
        ASSERT_EQ(shots.lastfile(), file);
        std::ifstream in(file, std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic, png ? 4 : 2), png ? "\x89PNG" : "BM");
        const tbitmap b = loadpicture(file);
        EXPECT_EQ(b.width(), 160);
        EXPECT_EQ(b.height(), 144);
        EXPECT_EQ(b.rgb(20, 10), 0xFF0000u);
        EXPECT_EQ(b.rgb(21, 10), 0u);
        if (!png) {
            tbitmap picture;
            sink->copytobitmap(picture);
            std::string reference = (folder.path / "reference.bmp").string();
            savebmp(picture, reference);
            std::ifstream a(file, std::ios::binary), r(reference, std::ios::binary);
            EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(r), {}));
        }
    }
}

TEST(screenshotname, AtLeastFiveDigits) {
    EXPECT_EQ(screenshotname(7, false), "rux00007.bmp");
    EXPECT_EQ(screenshotname(123456, true), "rux123456.png");
}

}  // namespace
