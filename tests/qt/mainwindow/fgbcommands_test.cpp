#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/qt/picture/drawcontrol.h"
#include "platform/qt/mainwindow/fgbmenu.h"
#include "tests/qt/fgbfixture.h"

namespace {

// --- recent list -------------------------------------------------------------------

TEST_F(fgbtest, LoadingARomAgainMovesItToTheFrontAndKeepsTheOthersInOrder)
{
    testfgb& w = open();
    std::vector<std::string> roms;
    for (char c = 'a'; c <= 'f'; ++c)
        roms.push_back(writerom(std::string(1, c) + ".gb", "ROM"));
    for (const std::string& rom : roms)
        ASSERT_TRUE(w.loadrom(rom, false, false));

    ASSERT_TRUE(w.loadrom(roms[2], false, false));

    const std::string expected[] = {roms[2], roms[5], roms[4], roms[3], roms[1], roms[0], "", "", "", ""};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(activesettings.recent[i], expected[i]) << i;
        EXPECT_EQ(savedsettings.recent[i], expected[i]) << "written as well, entry " << i;
    }
}

TEST_F(fgbtest, EleventhRomPushesTheOldestOut)
{
    testfgb& w = open();
    std::vector<std::string> roms;
    for (int i = 0; i < 11; ++i)
        roms.push_back(writerom("rom" + std::to_string(i) + ".gb", "ROM"));
    for (const std::string& rom : roms)
        w.loadrom(rom, false, false);

    EXPECT_EQ(activesettings.recent[0], roms[10]);
    EXPECT_EQ(activesettings.recent[9], roms[1]);
}

TEST_F(fgbtest, ARomThatWillNotLoadLeavesTheRunningOneAndTheList)
{
    testfgb& w = open();
    std::string good = writerom("good.gb", "GOOD");
    ASSERT_TRUE(w.loadrom(good, false, false));

    EXPECT_FALSE(w.loadrom(dir.file("missing.gb"), true, false));

    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].rfind("loading rom failed: ", 0), 0u) << w.messages[0];
    EXPECT_EQ(activesettings.recent[0], good);
    EXPECT_EQ(activesettings.recent[1], "");
    EXPECT_EQ(w.windowTitle().toStdString(), "rux - GOOD");
    EXPECT_FALSE(w.loadrom(dir.file("missing.gb"), true, true));
    EXPECT_EQ(w.messages.size(), 1u) << "a quiet load shows no box";
}

TEST_F(fgbtest, RecentItemsShowTheListAndLoadTheirRom)
{
    testfgb& w = open();
    std::string first = writerom("first.gb", "FIRST");
    std::string second = writerom("R&B.gb", "SECOND");
    w.loadrom(first, false, false);
    w.loadrom(second, false, false);

    w.preparemenu();
    tfgbmenu& m = w.commands();
    EXPECT_EQ(m.recent[0]->text().toStdString(), "&0 " + dir.file("R&&B.gb"));
    EXPECT_EQ(m.recent[1]->text().toStdString(), "&1 " + first);
    EXPECT_TRUE(m.recent[1]->isVisible());
    EXPECT_FALSE(m.recent[2]->isVisible());

    trigger("mnurecent1");

    EXPECT_EQ(w.windowTitle().toStdString(), "rux - FIRST");
    EXPECT_EQ(activesettings.recent[0], first);
    EXPECT_EQ(activesettings.recent[1], second);
}

TEST_F(fgbtest, ClearingTheRecentListEmptiesEveryEntry)
{
    testfgb& w = open();
    w.loadrom(writerom("a.gb", "A"), false, false);
    w.loadrom(writerom("b.gb", "B"), false, false);

    trigger("mnuclearrecent");

    w.preparemenu();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(activesettings.recent[i], "");
        EXPECT_EQ(savedsettings.recent[i], "");
        EXPECT_FALSE(w.commands().recent[i]->isVisible());
    }
}

// --- dropped files -------------------------------------------------------------------

TEST_F(fgbtest, ADroppedPictureBecomesTheBackgroundShownAroundTheScreen)
{
    settings.Border = 0;
    testfgb& w = open();
    w.loadrom(writerom("game.gb", "MONOCHROME"), true, false);
    std::string picture = writepicture("back.bmp", 256, 224);

    w.dropfile(picture);
    settle();

    EXPECT_EQ(activesettings.Border, 2);
    EXPECT_EQ(savedsettings.Border, 2);
    EXPECT_EQ(activesettings.Background, picture);
    EXPECT_EQ(activesettings.BackgroundGBC, "");
    ASSERT_NE(w.video().border().picture, nullptr);
    // 2x2 with the picture around: the picture doubled, the screen at its
    // place in it (a one-colour picture puts it at (48, 80)).
    EXPECT_EQ(w.size(), QSize(512, 448));
    EXPECT_EQ(w.drawsurface()->geometry(), QRect(96, 160, 320, 288));
}

TEST_F(fgbtest, InColourModeADroppedPictureIsTheColourBackground)
{
    testfgb& w = open();
    w.loadrom(writerom("game.gbc", "COLOUR", true), true, false);
    ASSERT_TRUE(w.loop().machine.gbcmode);
    std::string picture = writepicture("back.bmp", 256, 224);

    w.dropfile(picture);

    EXPECT_EQ(activesettings.BackgroundGBC, picture);
    EXPECT_EQ(activesettings.Background, "backgrnd.bmp");
}

TEST_F(fgbtest, ADroppedPictureKeepsAHigherBorderSetting)
{
    settings.Border = 3;
    testfgb& w = open();
    w.dropfile(writepicture("BACK.BMP", 256, 224));
    EXPECT_EQ(activesettings.Border, 3);
}

TEST_F(fgbtest, DroppedFilesAreToldApartByTheirNames)
{
    struct dropcase {
        const char* name;
        bool rom;  // written as a ROM before the drop
        const char* caption;
        const char* message;  // start of the box shown, "" for none
        bool recent;          // joins the recent list
    };
    // A ROM image read as a state runs into its own zero bytes.
    const char* const notastate = "rux - load state failed: reached end of file while reading chunk data";
    const dropcase cases[] = {
        {"game.gb", true, "rux - DROPPED", "", true},
        {"game.rom", true, "rux - DROPPED", "", true},
        {"missing.gb", false, "rux", "loading rom failed: ", false},
        {"quick.SN3", true, notastate, "", false},
        {"quick.sna", true, notastate, "", false},
    };
    for (const dropcase& c : cases) {
        SCOPED_TRACE(c.name);
        testfgb& w = open();
        std::string path = c.rom ? writerom(c.name, "DROPPED") : dir.file(c.name);

        w.dropfile(path);

        EXPECT_EQ(w.windowTitle().toStdString(), c.caption);
        if (*c.message) {
            ASSERT_EQ(w.messages.size(), 1u);
            EXPECT_EQ(w.messages[0].rfind(c.message, 0), 0u) << w.messages[0];
        } else {
            EXPECT_TRUE(w.messages.empty());
        }
        if (c.recent) {
            EXPECT_EQ(activesettings.recent[0], path);
        }
    }
}

TEST_F(fgbtest, OnlyTheFirstOfSeveralDroppedFilesCounts)
{
    testfgb& w = open();
    std::string first = writerom("first.gb", "FIRST");
    std::string second = writerom("second.gb", "SECOND");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)),
                  QUrl::fromLocalFile(QString::fromStdString(second))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);

    w.dropEvent(&drop);

    EXPECT_EQ(w.windowTitle().toStdString(), "rux - FIRST");
    EXPECT_EQ(activesettings.recent[0], first);
    EXPECT_EQ(activesettings.recent[1], "");
}

TEST_F(fgbtest, LoadingWithResetArmsTheStartOfEmulation)
{
    testfgb& w = open();
    w.loadrom(writerom("game.gb", "GAME"), true, false);
    settle();
    EXPECT_EQ(w.emulationstarts, 1);
}

// --- captions ---------------------------------------------------------------------------

TEST_F(fgbtest, CaptionShowsProgramStateAndStatusMessages)
{
    testfgb& w = open();
    EXPECT_EQ(w.windowTitle().toStdString(), "rux");

    w.loadrom(writerom("game.gb", "CAPTIONTEST"), false, false);
    EXPECT_EQ(w.windowTitle().toStdString(), "rux - CAPTIONTEST");

    w.loop().paused = true;
    w.loop().settitle();
    EXPECT_EQ(w.windowTitle().toStdString(), "rux (paused)");
    w.loop().paused = false;

    activesettings.FrameRate = true;
    w.loop().settitle();
    EXPECT_EQ(w.windowTitle().toStdString(), "rux - 0/0");
    activesettings.FrameRate = false;

    trigger("mnusoundchannel2");
    EXPECT_EQ(w.windowTitle().toStdString(), "rux - sound channels: 1011");
}

TEST_F(fgbtest, ChannelItemsAreCheckedWhileTheChannelIsHeard)
{
    testfgb& w = open();
    trigger("mnusoundchannel3");
    w.preparemenu();
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(w.commands().mnusoundchannel[c]->isChecked(), c != 2) << "channel " << c + 1;
}

TEST_F(fgbtest, RomInfoDescribesTheLoadedRom)
{
    testfgb& w = open();
    trigger("mnurominfo");
    w.loadrom(writerom("info.gb", "INFOTEST"), false, false);
    trigger("mnurominfo");

    ASSERT_EQ(w.messages.size(), 2u);
    EXPECT_EQ(w.messages[0], "ROM info: No rom loaded");
    EXPECT_NE(w.messages[1].find("name: INFOTEST\r"), std::string::npos) << w.messages[1];
}

// --- sound --------------------------------------------------------------------------

TEST_F(fgbtest, SoundTickShowsTheSettingItsClickChanges)
{
    settings.WaveOut = true;
    testfgb& w = open();  // idle: nothing plays yet
    for (bool expected : {true, false, true}) {
        w.preparemenu();
        EXPECT_EQ(action("mnusound")->isChecked(), expected);
        EXPECT_EQ(activesettings.WaveOut, expected);
        trigger("mnusound");
        EXPECT_EQ(activesettings.WaveOut, !expected) << "the click does what the tick promised";
    }
}

}  // namespace
