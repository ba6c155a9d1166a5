/*
 * Checks how the main window's size, window-mode and full-screen commands change the window, its
 * drawing surface and the active settings. Each test opens a testfgb, then triggers menu actions
 * by name or resizes and moves the window. It calls settle() so pending window events apply, and
 * finally reads back activesettings. The Windowmode values the tests expect are 0 for a plain
 * window, 1 with NoWindow, 2 maximised, 3 full screen at the set size, and 4 stretched or
 * exclusive full screen.
 */
#include "platform/qt/picture/drawcontrol.h"
#include "platform/qt/mainwindow/fgbmenu.h"
#include "platform/qt/picture/gfxwrapdib.h"
#include "tests/qt/fgbfixture.h"
#include "video/gfxchooser.h"

namespace {

TEST_F(fgbtest, SizeItemsSizeTheWindowAndOnlyTheFirstFourAreChecked)
{
    testfgb& w = open();
    const char* const items[] = {"menusize1", "menusize2", "menusize3", "menusize4", "x51", "x61"};
    // Item n sizes the window to n times the 160 x 144 screen, so "x51" gives 800 x 720. Only
    // sizeitem[0] to sizeitem[3] can ever be checked, so after x51 or x61 no size item is checked.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(items[n - 1]);
        trigger(items[n - 1]);

        EXPECT_EQ(activesettings.Windowmode, 0);
        EXPECT_EQ(activesettings.Width, 160 * n);
        EXPECT_EQ(activesettings.Height, 144 * n);
        EXPECT_EQ(w.size(), QSize(160 * n, 144 * n));
        EXPECT_EQ(w.drawsurface()->geometry(), QRect(0, 0, 160 * n, 144 * n));
        // preparemenu refreshes the check marks, so it must run before isChecked is read.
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
    // Each case pairs a dragged width with the width it ends at. 301 is 19 below 320 and snaps to
    // it, and 470 snaps to 480 (3 x 160). 300 is 20 below 320 and stays, and 341 is 21 above 320
    // and stays.
    const snapcase cases[] = {{339, 320}, {341, 341}, {470, 480}, {301, 320}, {300, 300}};
    testfgb& w = open();
    for (const snapcase& c : cases) {
        SCOPED_TRACE(c.dragged);
        // The height stays at 288 (2 x 144) throughout; only the width is dragged.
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

    // Opening the menu drops stretched mode 4 back to a window (mode 0). Plain full screen, mode
    // 3, survives the same call below.
    w.preparemenu();
    settle();
    EXPECT_EQ(activesettings.Windowmode, 0);
    EXPECT_FALSE(w.isFullScreen());

    trigger("mnuFullscreen");
    EXPECT_EQ(activesettings.Windowmode, 3);
    EXPECT_EQ(activesettings.FullscreenMode, 0);
    // In mode 3 the surface keeps Width x Height instead of stretching, and it sits centred in the
    // full-screen window.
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
    // Maximising reports mode 2 while Width and Height keep the 320 x 288 set by menusize2.
    // Restoring the window brings mode 0 back.
    w.showMaximized();
    settle();
    EXPECT_EQ(activesettings.Windowmode, 2);
    EXPECT_EQ(activesettings.Width, 320);
    EXPECT_EQ(activesettings.Height, 288);

    w.showNormal();
    settle();
    EXPECT_EQ(activesettings.Windowmode, 0);
}

TEST_F(fgbtest, ExclusiveFullScreenCoversTheScreenWithTheFullScreenSurface)
{
    // With DDrawFS set, enterexclusive is expected to put the dib back end into full screen on a
    // 640 x 480 surface that fills the window.
    settings.DDrawFS = true;
    testfgb& w = open();
    w.loadrom(writerom("game.gb", "GAME"), false, false);

    EXPECT_TRUE(w.enterexclusive());
    settle();

    // gtest evaluates messages[0] only when the expectation fails, which means only when messages
    // is non-empty.
    EXPECT_TRUE(w.messages.empty()) << w.messages[0];
    EXPECT_TRUE(w.exclusivefullscreen());
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(activesettings.Windowmode, 4);
    tgfxwrap& output = *w.video().sink()->output;
    EXPECT_TRUE(output.fullscreen);
    EXPECT_EQ(output.name(), "dib");
    EXPECT_EQ(QSize(output.surfacewidth, output.surfaceheight), QSize(640, 480));
    EXPECT_EQ(w.drawsurface()->geometry(), w.rect());
    // While exclusive, the first sound-channel item gives up its F5 shortcut. The fallback test
    // below checks that F5 is back on it.
    EXPECT_TRUE(w.commands().mnusoundchannel[0]->shortcut().isEmpty()) << "F5 is the window's own now";

    w.preparemenu();  // the menu leaves it
    EXPECT_FALSE(w.exclusivefullscreen());
    EXPECT_EQ(activesettings.Windowmode, 0);
}

// A back end that can only draw into a window.
class windowonlydib : public tgfxwrapdib {
public:
    using tgfxwrapdib::tgfxwrapdib;
    // Refusing full screen leaves this back end usable in a window but never for exclusive mode.
    bool canuse(bool fullscreen) const override { return !fullscreen; }
};

TEST_F(fgbtest, ExclusiveFullScreenThatCannotStartFallsBackToAWindow)
{
    settings.DDrawFS = true;
    testfgb& w = open();
    w.loadrom(writerom("game.gb", "GAME"), false, false);
    // Until the next window registers the real one again.
    QPointer<QWidget> host(w.drawsurface());
    // From here every output the window builds is a windowonlydib. enterexclusive therefore finds
    // no full-screen back end and has to return to a window.
    registeroutput([host] { return std::make_unique<windowonlydib>(host); });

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
    // 101 is odd. After the resize settles, the window's left edge must have moved to an even x.
    w.move(101, 50);
    w.resize(330, 288);
    settle();
    EXPECT_EQ(w.x() % 2, 0);
}

TEST_F(fgbtest, AWindowRestoredFromTheSettingsLandsWhereItWas)
{
    settings.WinX = 400;
    settings.WinY = 300;
    // Runs three open-close cycles. Each close writes WinX and WinY to the settings file, and the
    // file is read back into settings before the next open, so any drift would build up across
    // starts.
    for (int start = 1; start <= 3; ++start) {
        testfgb& w = open();
        QRect outer = w.frameGeometry();
        // WinX and WinY are checked against the centre of the outer frame, not its top-left
        // corner.
        EXPECT_EQ(outer.x() + outer.width() / 2, 400) << "start " << start;
        EXPECT_EQ(outer.y() + outer.height() / 2, 300) << "start " << start;
        EXPECT_TRUE(w.close());
        settingsblock written;
        setdefaults(written);
        loadsettingsfrom(settingspath(), written);
        EXPECT_EQ(written.WinX, 400) << "start " << start;
        EXPECT_EQ(written.WinY, 300) << "start " << start;
        settings = written;
        // Drops the closed window so the next open() builds a fresh one from the reloaded
        // settings.
        window.reset();
    }
}

}  // namespace
