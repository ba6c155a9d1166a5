// The main window shows the Super Game Boy's border around the screen.
#include <fstream>
#include <iterator>

#include "platform/qt/picture/drawcontrol.h"
#include "tests/qt/fgbfixture.h"

namespace {

// 256 x 224 around the screen: "2x2" makes the window 512 x 448 with the
// screen at 320 x 288 from (96, 80).
TEST_F(fgbtest, TheSgbBorderFramesTheScreenAndTheWindowGrowsForIt)
{
    settings.SystemMode = systemsgb;
    testfgb& w = open();
    std::string rom = writerom("border.gb", "BORDER");
    flagsgb(rom);
    ASSERT_TRUE(w.loadrom(rom, true, false));
    settle();
    ASSERT_TRUE(w.loop().machine.sgbmode);
    ASSERT_NE(w.video().border().picture, nullptr);
    EXPECT_EQ(w.video().border().picture->width(), 256);
    EXPECT_EQ(w.video().border().picture->height(), 224);

    trigger("menusize2");
    EXPECT_EQ(w.size(), QSize(512, 448));
    EXPECT_EQ(w.drawsurface()->geometry(), QRect(96, 80, 320, 288));
    EXPECT_EQ(activesettings.Width, 320) << "the setting stays the screen's size";

    // Without a border (Border 0) the window is the screen alone.
    activesettings.Border = 0;
    w.loop().applysettings();
    trigger("menusize2");
    EXPECT_EQ(w.size(), QSize(320, 288));
}

}  // namespace
