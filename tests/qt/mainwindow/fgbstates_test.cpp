// The State menu of the main window: quick slots, the slot selector, state
// files from dialogs and drops, and the search for a state's ROM.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "base/md5.h"
#include "tests/qt/fgbfixture.h"
#include "platform/qt/dialogs/formsnap.h"

namespace fs = std::filesystem;

namespace {

// Returns the window caption as a std::string; the state commands report their outcome there.
std::string caption(testfgb& w) { return w.windowTitle().toStdString(); }

TEST_F(fgbtest, QuickLoadPutsBackWhatQuickSaveKept)
{
    // Opening with a ROM path starts that game. Quick save writes "quick.sn1" beside it, where the
    // last character of the extension is the slot number.
    testfgb& w = open(writerom("quick.gb", "QUICK"));
    tgb& m = w.loop().machine;
    // The work-RAM byte is written, saved, overwritten and then loaded back, which shows that the
    // state restores memory.
    m.writemem(0xC123, 0x5A);
    trigger("mnuSavesnap");
    EXPECT_EQ(caption(w), "rux - state saved");
    EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "quick.sn1"));

    m.writemem(0xC123, 0x00);
    trigger("mnuloadsnap");
    EXPECT_EQ(caption(w), "rux - state loaded");
    EXPECT_EQ(m.readmem(0xC123), 0x5A);
}

TEST_F(fgbtest, SlotSelectorChoosesTheQuickSlot)
{
    struct tcase {
        int button;  // clicked; the tenth is slot 0
        int key;     // then pressed to close the selector
        int slot;
    } cases[] = {{2, Qt::Key_Return, 3}, {9, Qt::Key_Escape, 0}, {0, Qt::Key_Escape, 1}};
    testfgb& w = open(writerom("slots.gb", "SLOTS"));
    for (const tcase& c : cases) {
        // Answers the selector once it is up (the command runs after the menu closed).
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&c, &answer] {
            auto* form = dynamic_cast<TFormsnap*>(QApplication::activeModalWidget());
            if (!form)
                return;
            // Stopping the timer on the first sight of the form answers each case exactly once.
            answer.stop();
            EXPECT_EQ(form->windowTitle().toStdString(), "rux select save state");
            form->button(c.button)->click();
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            // The key is sent after the click, so the form closes with the chosen slot already
            // set.
            QApplication::sendEvent(form, &press);
        });
        answer.start();
        trigger("mnuselectsnap");
        EXPECT_EQ(w.loop().stateslot, c.slot) << "button " << c.button;
    }
    // With slot 0, quick save names the file ".sn0".
    w.loop().stateslot = 0;
    trigger("mnuSavesnap");
    EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "slots.sn0"));
}

TEST_F(fgbtest, DroppedStateBringsItsRom)
{
    std::string first = writerom("first.gb", "FIRST");
    std::string second = writerom("second.gb", "SECOND");
    testfgb& w = open(first);
    w.loop().machine.writemem(0xC000, 0x77);
    // savepath is what the save dialog returns. It has no extension, so ".sna" is appended.
    w.savepath = (fs::path(dir.path()) / "kept").string();
    trigger("mnusavesnapfile");
    ASSERT_TRUE(fs::exists(fs::path(dir.path()) / "kept.sna")) << "a name without an extension gets .sna";

    w.loadrom(second, true, false);
    // Dropping the state while second.gb runs switches back to first.gb, whose path the state
    // stores, and only then restores its RAM.
    w.dropfile((fs::path(dir.path()) / "kept.sna").string());
    EXPECT_EQ(w.loop().rompath, first);
    EXPECT_EQ(w.loop().machine.readmem(0xC000), 0x77);
    EXPECT_EQ(caption(w), "rux - state loaded");

    trigger("mnusavesnapfile");
    // proposals records the names offered by the save dialog: first the running ROM's name with
    // .sna, then the state file just loaded.
    EXPECT_EQ(w.proposals, (std::vector<std::string>{(fs::path(dir.path()) / "first.sna").string(),
                                                     (fs::path(dir.path()) / "kept.sna").string()}));
}

TEST_F(fgbtest, RomThatNoLongerMatchesTheStateIsTakenOnlyWhenTheUserAgrees)
{
    std::string first = writerom("first.gb", "FIRST");
    std::string second = writerom("second.gb", "SECOND");
    testfgb& w = open(first);
    w.loop().machine.writemem(0xC000, 0x77);
    w.savepath = (fs::path(dir.path()) / "kept.sna").string();
    trigger("mnusavesnapfile");
    // The patch changes the byte at 0x200, so the two MD5s differ. The question names the loaded
    // ROM's hash first and the hash stored in the state second.
    std::vector<uint8_t> before = readfile(first, 1 << 20);
    patchromfile(first, {{0x0200, {0x42}}});  // the ROM changed since the state was made
    std::vector<uint8_t> after = readfile(first, 1 << 20);
    std::string asked = "hash of loaded rom (" + md5hex(md5digest(after.data(), after.size())) +
                        ") differs from expected hash (" + md5hex(md5digest(before.data(), before.size())) +
                        "), continue?";
    w.loadrom(second, true, false);

    // answer is the fixture's reply to that question. Refusing keeps second.gb running, and the
    // caption reports the failure.
    w.answer = false;
    w.dropfile(w.savepath);
    EXPECT_EQ(w.questions, std::vector<std::string>{asked});
    EXPECT_EQ(w.loop().rompath, second);
    EXPECT_EQ(caption(w).rfind("rux - load state failed: failed to load the rom for savestate", 0), 0u)
        << caption(w);

    w.answer = true;
    w.dropfile(w.savepath);
    EXPECT_EQ(w.questions, (std::vector<std::string>{asked, asked}));
    EXPECT_EQ(w.loop().rompath, first);
    EXPECT_EQ(w.loop().machine.readmem(0xC000), 0x77);
    EXPECT_EQ(caption(w), "rux - state loaded");

    // The question belongs to that load only: opening a ROM by hand asks nothing.
    w.loadrom(second, true, false);
    // The count is still two, because an ordinary loadrom never asks.
    EXPECT_EQ(w.questions.size(), 2u);
}

TEST_F(fgbtest, DamagedStateFileChangesNothing)
{
    testfgb& w = open(writerom("damaged.gb", "DAMAGED"));
    // The file holds only a six-character header and no chunks. Loading fails, and the caption
    // alone reports it: memory keeps 0x33 and no message box appears.
    std::ofstream((fs::path(dir.path()) / "bad.sna").string(), std::ios::binary) << "RUX1.0";
    w.loop().machine.writemem(0xC000, 0x33);
    w.dialogpath = (fs::path(dir.path()) / "bad.sna").string();
    trigger("mnuloadsnapfile");
    EXPECT_EQ(caption(w), "rux - load state failed: reached end of file reading chunk name");
    EXPECT_EQ(w.loop().machine.readmem(0xC000), 0x33);
    EXPECT_TRUE(w.messages.empty());
}

// With SaveRamDir and RomDir empty (the defaults) the dialogs start where
// the states and ROMs are: in the running ROM's folder.
TEST_F(fgbtest, StateDialogsStartInTheRunningRomsFolder)
{
    // Saves a state into games and cancels a load dialog there. Then it deletes gone.gb, runs
    // other.gb and drops the saved state.
    fs::create_directories(fs::path(dir.path()) / "games");
    fs::create_directories(fs::path(dir.path()) / "other");
    std::string gone = writerom("games/gone.gb", "GONE");
    std::string other = writerom("other/other.gb", "OTHER");
    testfgb& w = open(gone);
    w.savepath = (fs::path(dir.path()) / "games" / "gone.sna").string();
    trigger("mnusavesnapfile");
    trigger("mnuloadsnapfile");  // cancelled
    fs::remove(gone);
    w.loadrom(other, true, false);
    w.dropfile(w.savepath);  // its ROM is gone: the user is asked for it, and cancels
    std::string games = (fs::path(dir.path()) / "games").string(), others = (fs::path(dir.path()) / "other").string();
    // openfolders records each open dialog's title and starting place. The load dialog starts in
    // games, the running ROM's folder at that time. The ROM search starts in other, the running
    // ROM's folder by then, and proposes the missing file's name.
    EXPECT_EQ(w.openfolders, (std::vector<std::string>{"Load state: " + games,
                                                       "find rom for savestate: " + others + "/gone.gb"}));
}

}  // namespace
