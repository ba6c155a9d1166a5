// The cheat window, its edit dialog and the cheat searcher as the main
// window uses them.
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

#include "platform/qt/dialogs/formcheat.h"
#include "platform/qt/dialogs/formcheatsearch.h"
#include "tests/qt/fgbfixture.h"

namespace {

// Presses OK on the modal dialog that is about to open.
void acceptnextdialog()
{
    // A zero-delay timer fires once the modal dialog's own event loop is running, so the dialog is
    // then the active modal widget; if no modal dialog is open, nothing happens.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
}

TEST_F(fgbtest, CheatItemsOpenTheirWindows)
{
    testfgb& w = open();
    // With no ROM loaded the searcher reports an error and no window is created.
    trigger("mnucheatsearcher");
    EXPECT_EQ(w.messages, std::vector<std::string>{"error: no rom loaded"});
    EXPECT_EQ(w.cheatsearchwindow(), nullptr);

    ASSERT_TRUE(w.loadrom(writerom("game.gb", "GAME"), false, false));
    trigger("mnucheatsearcher");
    ASSERT_NE(w.cheatsearchwindow(), nullptr);
    EXPECT_TRUE(w.cheatsearchwindow()->isVisible());
    EXPECT_EQ(w.cheatsearchwindow()->windowTitle().toStdString(), "rux cheat searcher");

    EXPECT_EQ(w.cheatwindow(), nullptr) << "created on first use only";
    EXPECT_EQ(action("mnucheat")->shortcut(), QKeySequence(Qt::Key_F10));
    trigger("mnucheat");
    ASSERT_NE(w.cheatwindow(), nullptr);
    EXPECT_TRUE(w.cheatwindow()->isVisible());
    EXPECT_EQ(w.cheatwindow()->windowTitle().toStdString(), "rux cheats");
}

// With CheatAutoSave the list is there from the start and follows the ROM:
// read with the ROM, applied every frame, toggled by the hotkey, written
// back when another ROM comes, damaged lines reported and kept.
TEST_F(fgbtest, CheatListFollowsTheRom)
{
    settings.CheatAutoSave = true;
    testfgb& w = open();
    ASSERT_NE(w.cheatwindow(), nullptr);
    EXPECT_FALSE(w.cheatwindow()->isVisible());
    std::string game = writerom("game.gb", "GAME");
    writetext(dir.file("game.cht"), "01FF12C0 1lives\r\nnot a code\r\n");

    ASSERT_TRUE(w.loadrom(game, false, false));
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_NE(w.messages[0].find("warning: skipped line 2 of " + dir.file("game.cht")), std::string::npos)
        << w.messages[0];
    EXPECT_EQ(w.windowTitle().toStdString(), "rux - cheats active");
    ASSERT_EQ(w.cheatwindow()->listbox->count(), 1);

    tgb& machine = w.loop().machine;
    machine.writemem(0xC012, 0);
    // While cheats are enabled, the code writes FF to C012 each time cheats are applied; once
    // togglecheats disables them, C012 keeps the 0 written before.
    w.applycheats();
    EXPECT_EQ(machine.readmem(0xC012), 0xFF);
    w.togglecheats();
    EXPECT_EQ(w.cheatwindow()->windowTitle().toStdString(), "rux cheats (disabled)");
    machine.writemem(0xC012, 0);
    w.applycheats();
    EXPECT_EQ(machine.readmem(0xC012), 0);
    // Turned back on, so that the disablecommand on row 0 is the only change the rewritten file
    // shows, its flag going from 1 to 0.
    w.togglecheats();

    w.cheatwindow()->listbox->setCurrentRow(0);
    w.cheatwindow()->disablecommand();
    ASSERT_TRUE(w.loadrom(writerom("other.gb", "OTHER"), false, false));
    EXPECT_EQ(w.cheatwindow()->listbox->count(), 0);
    // Loading the other ROM writes game.cht back and empties the list, keeping the damaged line.
    EXPECT_EQ(readtext(dir.file("game.cht")), "01FF12C0 0lives\r\nnot a code\r\n");

    // The list is saved when the program ends as well.
    tcheat added;
    // Added to the other ROM's list without enabling it, so it is saved with a 0 flag.
    added.code = "125-67B";
    parsecode(added);
    w.loop().cheats.add(added);
    w.close();
    EXPECT_EQ(readtext(dir.file("other.cht")), "125-67B 0\r\n");
}

// Without CheatAutoSave no cheat window exists until it is opened, and with none open an enabled
// cheat neither writes memory nor is toggled.
TEST_F(fgbtest, NoCheatsWithoutTheCheatWindow)
{
    testfgb& w = open();
    ASSERT_TRUE(w.loadrom(writerom("game.gb", "GAME"), false, false));
    tcheatlist& list = w.loop().cheats;
    tcheat cheat;
    cheat.code = "01FF12C0";
    parsecode(cheat);
    cheat.cheatenabled = true;
    // add hands back the stored entry, so it is enabled again there, not only on the local copy.
    list.add(cheat).cheatenabled = true;
    w.loop().machine.writemem(0xC012, 0);
    w.applycheats();
    w.togglecheats();
    EXPECT_EQ(w.loop().machine.readmem(0xC012), 0);
    EXPECT_FALSE(list.cheatsdisabled);
}

TEST_F(fgbtest, EditDialogModes)
{
    tcheatlist list;
    tcheat entry;
    entry.code = "125-67B-E6A";
    parsecode(entry);
    // The dialog edits entry in place; message captures errors that would otherwise be shown to
    // the user.
    TFormeditcheat dialog(list, entry, nullptr);
    std::vector<std::string> shown;
    dialog.message = [&](const std::string& text, const std::string& caption) { shown.push_back(caption + ": " + text); };
    EXPECT_EQ(dialog.address->text(), "4567");
    EXPECT_EQ(dialog.newvalue->text(), "12");
    EXPECT_EQ(dialog.oldvalue->text(), "00");
    EXPECT_TRUE(dialog.codemode->isChecked());

    // Emitting textEdited stands in for typing, which switches the dialog to values mode; setText
    // alone does not emit textEdited in Qt.
    emit dialog.address->textEdited("C000");
    EXPECT_TRUE(dialog.valuesmode->isChecked());
    EXPECT_FALSE(dialog.codemode->isChecked());
    dialog.address->setText("C000");
    // "1FF" has three digits, more than one byte, so accept is refused and the dialog stays open.
    dialog.newvalue->setText("1FF");
    dialog.accept();
    EXPECT_EQ(shown, std::vector<std::string>{"error: invalid values entered"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.newvalue->setText("09");
    // An empty old value is allowed; the code is then 01, the new value 09, and the address bytes
    // low then high (00, C0), giving 010900C0.
    dialog.oldvalue->clear();
    dialog.comment->setText("start in level 9");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(entry.code, "010900C0");
    EXPECT_EQ(entry.comment, "start in level 9");

    // Focusing a field selects the mode that field belongs to.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(dialog.code, &focus);
    EXPECT_TRUE(dialog.codemode->isChecked());
    QApplication::sendEvent(dialog.oldvalue, &focus);
    EXPECT_TRUE(dialog.valuesmode->isChecked());
    emit dialog.code->textEdited("12");
    EXPECT_TRUE(dialog.codemode->isChecked());
    dialog.code->setText("12");
    // apply returns the error text directly, without going through message.
    EXPECT_EQ(dialog.apply(), "invalid code entered");
}

// A candidate of the searcher becomes a code through the cheat window.
TEST_F(fgbtest, FoundAddressBecomesACheat)
{
    testfgb& w = open();
    ASSERT_TRUE(w.loadrom(writerom("game.gb", "GAME"), false, false));
    trigger("mnucheatsearcher");
    TFormcheatsearch& searcher = *w.cheatsearchwindow();
    tgb& machine = w.loop().machine;
    machine.writemem(0xC010, 0x42);
    searcher.startcommand();
    searcher.thisvalue->setChecked(true);
    searcher.value->setText("42");
    searcher.searchcommand();
    // Rows are matched by their exact padded text, as the searcher lists them.
    int row = -1;
    for (int i = 0; i < searcher.listbox->count(); i++)
        if (searcher.listbox->item(i)->text() == "  C010=42 ")
            row = i;
    ASSERT_GE(row, 0);
    searcher.listbox->setCurrentRow(row);
    // Armed before the command because addcheatcommand opens a modal dialog that blocks until
    // accepted; the code 014210C0 follows the same layout, value 42 at C010.
    acceptnextdialog();
    searcher.addcheatcommand();

    ASSERT_NE(w.cheatwindow(), nullptr);
    ASSERT_EQ(w.loop().cheats.cheats.size(), 1u);
    EXPECT_EQ(w.loop().cheats.cheats.front().code, "014210C0");
    EXPECT_FALSE(w.loop().cheats.cheats.front().cheatenabled) << "added as the user enters one: not enabled";
}

}  // namespace
