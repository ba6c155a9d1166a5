#include "platform/qt/drawcontrol.h"
#include "platform/qt/fgbmenu.h"
#include "tests/qt/fgbfixture.h"

namespace {

TEST_F(fgbtest, SizeItemsSizeTheWindowAndOnlyTheFirstFourAreChecked)
{
    testfgb& w = open();
    const char* const items[] = {"menusize1", "menusize2", "menusize3", "menusize4", "x51", "x61"};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(items[n - 1]);
        trigger(items[n - 1]);

        EXPECT_EQ(activesettings.Windowmode, 0);
        EXPECT_EQ(activesettings.Width, 160 * n);
        EXPECT_EQ(activesettings.Height, 144 * n);
        EXPECT_EQ(w.size(), QSize(160 * n, 144 * n));
        EXPECT_EQ(w.drawsurface()->geometry(), QRect(0, 0, 160 * n, 144 * n));
        w.preparemenu();
        for (int k = 1; k <= 6; ++k)
            EXPECT_EQ(w.commands().sizeitem[k - 1]->isChecked(), k == n && n <= 4) << "item " << k;
    }
}

TEST_F(fgbtest, ASizeItemKeepsABorderlessWindowBorderless)
{
    settings.Windowmode = 1;
    settings.NoWindow = true;
    testfgb& w = open();
    trigger("menusize3");
    EXPECT_EQ(activesettings.Windowmode, 1);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(fgbtest, ADraggedSizeSnapsToAWholeMultipleWhenClose)
{
    struct snapcase {
        int dragged, expected;
    };
    const snapcase cases[] = {{339, 320}, {341, 341}, {470, 480}, {301, 320}, {300, 300}};
    testfgb& w = open();
    for (const snapcase& c : cases) {
        SCOPED_TRACE(c.dragged);
        w.resize(c.dragged, 288);
        settle();
        EXPECT_EQ(w.width(), c.expected);
        EXPECT_EQ(activesettings.Width, c.expected) << "the screen fills the window";
    }
}

TEST_F(fgbtest, StretchedFullScreenEndsWhenTheMenuOpensButFullScreenStays)
{
    testfgb& w = open();
    trigger("menufullscreenstretched");
    EXPECT_EQ(activesettings.Windowmode, 4);
    EXPECT_EQ(activesettings.FullscreenMode, 1);
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_EQ(w.drawsurface()->size(), w.size()) << "stretched over the whole screen";

    w.preparemenu();
    settle();
    EXPECT_EQ(activesettings.Windowmode, 0);
    EXPECT_FALSE(w.isFullScreen());

    trigger("mnuFullscreen");
    EXPECT_EQ(activesettings.Windowmode, 3);
    EXPECT_EQ(activesettings.FullscreenMode, 0);
    QRect screen = w.drawsurface()->geometry();
    EXPECT_EQ(screen.size(), QSize(activesettings.Width, activesettings.Height)) << "keeps its size";
    EXPECT_EQ(screen.center(), w.rect().center());
    w.preparemenu();
    settle();
    EXPECT_EQ(activesettings.Windowmode, 3);
}

TEST_F(fgbtest, AMaximisedWindowReportsMode2AndKeepsItsSize)
{
    testfgb& w = open();
    trigger("menusize2");
    w.showMaximized();
    settle();
    EXPECT_EQ(activesettings.Windowmode, 2);
    EXPECT_EQ(activesettings.Width, 320);
    EXPECT_EQ(activesettings.Height, 288);

    w.showNormal();
    settle();
    EXPECT_EQ(activesettings.Windowmode, 0);
}

TEST_F(fgbtest, ExclusiveFullScreenThatCannotStartFallsBackToAWindow)
{
    settings.DDrawFS = true;
    testfgb& w = open();
    w.loadrom(writerom("game.gb", "GAME"), false, false);

    EXPECT_FALSE(w.enterexclusive());

    EXPECT_FALSE(w.exclusivefullscreen());
    EXPECT_EQ(activesettings.Windowmode, 0);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], "error: failed to set fullscreen mode");
    EXPECT_EQ(w.commands().mnusoundchannel[0]->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(fgbtest, TheWindowsLeftEdgeIsEven)
{
    testfgb& w = open();
    w.move(101, 50);
    w.resize(330, 288);
    settle();
    EXPECT_EQ(w.x() % 2, 0);
}

}  // namespace
