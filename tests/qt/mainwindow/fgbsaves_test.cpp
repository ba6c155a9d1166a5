// The main window keeps a game's battery file beside its ROM, however the
// ROM was named and however the program is ended.
#include <unistd.h>

#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "base/files.h"
#include "platform/qt/mainwindow/signalclose.h"
#include "tests/qt/fgbfixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t mbc1ramwithbattery = 0x03, eightkib = 0x02;

// Runs the test from `folder` and goes back to where it was.
class currentfolder {
public:
    explicit currentfolder(const std::string& folder) : before(fs::current_path()) { fs::current_path(folder); }
    ~currentfolder() { fs::current_path(before); }

private:
    fs::path before;
};

class fgbsaves : public fgbtest {
protected:
    // A battery cartridge in a subfolder, with one byte of its RAM written.
    std::string batteryrom(const std::string& name)
    {
        fs::create_directories(dir.file("roms"));
        return writerom("roms/" + name, "SAVED", false, mbc1ramwithbattery, eightkib);
    }
    void writeram(uint8_t value)
    {
        tgb& machine = window->loop().machine;
        machine.writemem(0x0000, 0x0A);  // cartridge RAM on
        machine.writemem(0xA000, value);
    }
    uint8_t savedbyte(const std::string& file)
    {
        std::vector<uint8_t> battery = readfile(dir.file(file), 65536);
        return battery.empty() ? 0 : battery[0];
    }
};

TEST_F(fgbsaves, RomNamedRelativelyKeepsItsAbsolutePathAndItsBatteryBesideIt)
{
    testfgb& w = open();
    batteryrom("game.gb");
    {
        currentfolder here(dir.path());
        ASSERT_TRUE(w.loadrom("roms/../roms/game.gb", true, false));
    }
    writeram(0x5A);

    EXPECT_EQ(activesettings.recent[0], dir.file("roms/game.gb"));
    EXPECT_EQ(w.loop().rompath, dir.file("roms/game.gb"));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(savedbyte("roms/game.sav"), 0x5A);
    EXPECT_TRUE(w.messages.empty());
}

TEST_F(fgbsaves, BatteryFileThatCannotBeWrittenIsReported)
{
    testfgb& w = open();
    ASSERT_TRUE(w.loadrom(batteryrom("game.gb"), true, false));
    fs::create_directories(dir.file("roms/game.sav"));  // a folder cannot be replaced by the file

    EXPECT_TRUE(w.close());

    EXPECT_EQ(w.messages, std::vector<std::string>{"error: cannot write battery file " + dir.file("roms/game.sav") +
                                                   ": not a regular file"});
}

TEST_F(fgbsaves, TerminationSignalsCloseTheWindowTheOrdinaryWay)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        testfgb& w = open();
        ASSERT_TRUE(w.loadrom(batteryrom("game.gb"), true, false));
        writeram(static_cast<uint8_t>(signal));
        activesettings.Volume = 17 + signal;
        bool closed = false;
        tsignalclose closer([&] { closed = w.close(); });

        ::raise(signal);
        settle();

        EXPECT_TRUE(closed) << signal;
        EXPECT_EQ(savedbyte("roms/game.sav"), signal);
        settingsblock written;
        setdefaults(written);
        loadsettingsfrom(settingspath(), written);
        EXPECT_EQ(written.Volume, 17 + signal);
    }
}

// A dialog's own event loop holds whatever opened it; the signal answers it
// and the close goes on.
TEST_F(fgbsaves, SignalEndsTheProgramThroughAnOpenMessageBox)
{
    testfgb& w = open();
    ASSERT_TRUE(w.loadrom(batteryrom("game.gb"), true, false));
    writeram(0x7E);
    bool closed = false;
    tsignalclose closer([&] { closed = w.close(); });
    QTimer::singleShot(50, [] { ::raise(SIGTERM); });
    QMessageBox box(QMessageBox::Question, "rux", "go on?", QMessageBox::Yes | QMessageBox::No);
    box.exec();

    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(closed);
    EXPECT_EQ(savedbyte("roms/game.sav"), 0x7E);
}

TEST_F(fgbsaves, SignalWhileTheLoopRunsEndsItAndSaves)
{
    testfgb& w = open();
    w.realloop = true;
    tsignalclose closer([&] { w.close(); });
    int frames = 0;
    w.everyframe = [&] {
        if (++frames == 3) {
            writeram(0xC3);
            ::raise(SIGTERM);
        }
    };

    ASSERT_TRUE(w.loadrom(batteryrom("game.gb"), true, false));
    settle();

    EXPECT_FALSE(w.loop().running);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(savedbyte("roms/game.sav"), 0xC3);
}

}  // namespace
