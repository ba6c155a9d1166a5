#include <QKeyEvent>

#include "frontend/joyactions.h"
#include "base/files.h"
#include "tests/qt/fgbfixture.h"

namespace {

QKeyEvent key(QEvent::Type type, int qtkey, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false)
{
    return QKeyEvent(type, qtkey, mods, QString(), repeat);
}

// --- keys ---------------------------------------------------------------------------

TEST_F(fgbtest, KeysReachTheJoypadThroughTheirDefaultBindings)
{
    struct keycase {
        int qtkey;
        Qt::KeyboardModifiers mods;
        int player, action;
    };
    const keycase cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 0, joyright},
        {Qt::Key_S, Qt::NoModifier, 0, joya},
        {Qt::Key_A, Qt::NoModifier, 0, joyb},
        {Qt::Key_Shift, Qt::ShiftModifier, 0, joyselect},
        {Qt::Key_Return, Qt::NoModifier, 0, joystart},
        {Qt::Key_Plus, Qt::KeypadModifier, 0, joyfastforward},
        {Qt::Key_3, Qt::NoModifier, 1, joyup},
    };
    testfgb& w = open();
    for (const keycase& c : cases) {
        SCOPED_TRACE(joyactionnames[c.action]);
        QKeyEvent down = key(QEvent::KeyPress, c.qtkey, c.mods);
        w.keyPressEvent(&down);
        w.loop().pollinput();
        EXPECT_EQ(w.loop().input.mask(c.player), 1u << c.action);

        QKeyEvent up = key(QEvent::KeyRelease, c.qtkey, c.mods);
        w.keyReleaseEvent(&up);
        w.loop().pollinput();
        EXPECT_EQ(w.loop().input.mask(c.player), 0u);
    }
}

TEST_F(fgbtest, RepeatedKeyReleasesDoNotLetGo)
{
    testfgb& w = open();
    QKeyEvent down = key(QEvent::KeyPress, Qt::Key_S);
    QKeyEvent repeatup = key(QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, true);
    QKeyEvent repeatdown = key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, true);
    w.keyPressEvent(&down);
    w.keyReleaseEvent(&repeatup);
    w.keyPressEvent(&repeatdown);
    EXPECT_TRUE(w.loop().input.keyboard().isdown(0x53));
}

TEST_F(fgbtest, AltEnterSwitchesFullScreenAndIsNotAJoypadKey)
{
    testfgb& w = open();
    QKeyEvent altenter = key(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);

    w.keyPressEvent(&altenter);
    settle();
    EXPECT_EQ(activesettings.Windowmode, 4) << "FullscreenMode 1 is the stretched one";
    EXPECT_FALSE(w.loop().input.keyboard().isdown(0x0D));

    w.keyPressEvent(&altenter);
    settle();
    EXPECT_EQ(activesettings.Windowmode, 0);
    EXPECT_EQ(savedsettings.Windowmode, 0);
}

TEST_F(fgbtest, CtrlShiftNineEightSevenSwitchTheDebugOverlays)
{
    const Qt::KeyboardModifiers ctrlshift = Qt::ControlModifier | Qt::ShiftModifier;
    struct overlaycase {
        int qtkey;
        Qt::KeyboardModifiers mods;
        int overlay;  // -1: none
        int vk;
    };
    const overlaycase cases[] = {
        {Qt::Key_ParenLeft, ctrlshift, tdebugoverlays::latency, 0x39},
        {Qt::Key_9, ctrlshift, tdebugoverlays::latency, 0x39},
        {Qt::Key_Asterisk, ctrlshift, tdebugoverlays::timing, 0x38},
        {Qt::Key_Ampersand, ctrlshift, tdebugoverlays::palettetest, 0x37},
        {Qt::Key_9, Qt::ControlModifier, -1, 0x39},
        {Qt::Key_ParenLeft, Qt::ShiftModifier, -1, 0x39},
        {Qt::Key_6, ctrlshift, -1, 0x36},
    };
    testfgb& w = open();
    tdebugoverlays& overlays = w.loop().overlays;
    for (const overlaycase& c : cases) {
        SCOPED_TRACE(c.qtkey);
        for (bool expected : {true, false}) {
            QKeyEvent down = key(QEvent::KeyPress, c.qtkey, c.mods);
            QKeyEvent up = key(QEvent::KeyRelease, c.qtkey, c.mods);
            w.keyPressEvent(&down);
            for (int o = 0; o < tdebugoverlays::kinds; ++o)
                EXPECT_EQ(overlays.on[o], o == c.overlay && expected) << "overlay " << o;
            EXPECT_TRUE(w.loop().input.keyboard().isdown(c.vk)) << "the keyboard device sees it too";
            w.keyReleaseEvent(&up);
        }
    }
}

// --- start-up and closing -----------------------------------------------------------------

TEST_F(fgbtest, TheFirstArgumentIsLoadedAndStarted)
{
    std::string rom = writerom("start.gb", "STARTED");
    testfgb& w = open(rom);
    EXPECT_EQ(w.windowTitle().toStdString(), "rux - STARTED");
    EXPECT_EQ(w.emulationstarts, 1);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(fgbtest, WithoutAnArgumentTheOpenDialogMayAskForTheRom)
{
    settings.StartOpen = true;
    dialogpath = writerom("asked.gb", "ASKED");
    testfgb& w = open();
    EXPECT_EQ(w.windowTitle().toStdString(), "rux - ASKED");
    EXPECT_EQ(w.emulationstarts, 1);
}

TEST_F(fgbtest, AStartRomThatWillNotLoadLeavesTheProgramIdle)
{
    testfgb& w = open(dir.file("missing.gb"));
    EXPECT_EQ(w.windowTitle().toStdString(), "rux");
    EXPECT_EQ(w.emulationstarts, 0);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].rfind("loading rom failed: ", 0), 0u);
    EXPECT_EQ(w.outputname(), "dib") << "still showing its picture";
}

TEST_F(fgbtest, RecordingLeftOnIsOfferedToBeSwitchedOff)
{
    settings.WavFileOut = true;
    settings.RecordMovie = true;
    open();
    ASSERT_EQ(window->questions.size(), 2u);
    EXPECT_EQ(window->questions[0], "WAV file writer is still enabled. disable?");
    EXPECT_EQ(window->questions[1], "animation recording is still enabled. disable?");
    EXPECT_FALSE(savedsettings.WavFileOut);
    EXPECT_FALSE(savedsettings.RecordMovie);
}

TEST_F(fgbtest, ClosingSavesTheBatteryFileAndTheSettings)
{
    testfgb& w = open();
    const uint8_t mbc1ramwithbattery = 0x03, eightkib = 0x02;
    std::string rom = writerom("saved.gb", "SAVED", false, mbc1ramwithbattery, eightkib);
    ASSERT_TRUE(w.loadrom(rom, true, false));
    tgb& machine = w.loop().machine;
    machine.writemem(0x0000, 0x0A);  // cartridge RAM on
    machine.writemem(0xA000, 0x5A);
    activesettings.Volume = 17;

    EXPECT_TRUE(w.close());

    std::vector<uint8_t> battery = readfile(dir.file("saved.sav"), 65536);
    ASSERT_FALSE(battery.empty());
    EXPECT_EQ(battery[0], 0x5A);
    settingsblock written;
    setdefaults(written);
    loadsettingsfrom(settingspath(), written);
    EXPECT_EQ(written.Volume, 17);
    EXPECT_EQ(written.recent[0], rom);
}

TEST_F(fgbtest, ClosingWhileTheLoopRunsEndsItAndThenTheProgram)
{
    testfgb& w = open();
    const uint8_t mbc1ramwithbattery = 0x03, eightkib = 0x02;
    std::string rom = writerom("running.gb", "RUNNING", false, mbc1ramwithbattery, eightkib);
    w.realloop = true;
    bool closeaccepted = true;
    int frames = 0;
    w.everyframe = [&] {
        if (++frames != 5)
            return;
        w.loop().machine.writemem(0x0000, 0x0A);  // cartridge RAM on
        w.loop().machine.writemem(0xA000, 0xC3);
        closeaccepted = w.close();
    };

    ASSERT_TRUE(w.loadrom(rom, true, false));
    settle();  // the start timer enters the loop; the close ends it

    EXPECT_FALSE(closeaccepted) << "refused while the loop ran";
    EXPECT_EQ(frames, 5) << "the loop ended after the frame it was closed in";
    EXPECT_FALSE(w.loop().running);
    EXPECT_FALSE(w.isVisible()) << "closed once the loop had returned";
    std::vector<uint8_t> battery = readfile(dir.file("running.sav"), 65536);
    ASSERT_FALSE(battery.empty());
    EXPECT_EQ(battery[0], 0xC3);
}

}  // namespace
