// The State menu: quick slots, the slot selector, and state files chosen in
// a dialog, dropped on the window or named on the command line.
#include <QFileDialog>

#include "base/files.h"
#include "base/settings.h"
#include "frontend/romfiles.h"
#include "frontend/savestate.h"
#include "platform/qt/debugger/debuggerqt.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/debugger/formdebugger.h"
#include "platform/qt/mainwindow/fgbmenu.h"
#include "platform/qt/dialogs/formsnap.h"
#include "platform/qt/dialogs/namefilter.h"

// Wires the State menu to its commands and gives the ROM finder its two callbacks for loading a
// state that needs a ROM: `loadrom` opens a ROM by path, and `askrom` asks the user where the ROM
// is.
void Tfgb::connectstatemenu()
{
    tfgbmenu& m = *menu;
    onaction(m.mnuSavesnap, &Tfgb::quicksavecommand);
    onaction(m.mnuloadsnap, &Tfgb::quickloadcommand);
    onaction(m.mnuselectsnap, &Tfgb::selectsnapcommand);
    onaction(m.mnuloadsnapfile, &Tfgb::loadsnapfilecommand);
    onaction(m.mnusavesnapfile, &Tfgb::savesnapfilecommand);
    mainloop.romfinder.loadrom = [this](const std::string& path) { return loadrom(path, true, true); };
    mainloop.romfinder.askrom = [this](const std::string& name) {
        // The dialog starts in RomDir when it is set, or when no ROM has been loaded yet;
        // otherwise it starts in the running ROM's folder, e.g. RomDir empty and rompath
        // "/games/a.gb" gives "/games".
        std::string folder = !activesettings.RomDir.empty() || mainloop.rompath.empty()
                                 ? absolutepath(activesettings.RomDir)
                                 : folderpart(mainloop.rompath);
        // Only the file part of the stored name is proposed: a name with no slash gives npos, and
        // npos + 1 wraps to 0, so the whole name is kept.
        return opendialog("find rom for savestate", folder + "/" + name.substr(name.find_last_of("/\\") + 1),
                          romfilter());
    };
}

// Where the quick slots and "Save state..." put the running ROM's states
// (SaveRamDir, or beside the ROM); SaveRamDir while no ROM runs.
std::string Tfgb::statefolder() const
{
    // With no ROM loaded `statebase` is empty and the states go to SaveRamDir, made absolute.
    return mainloop.statebase.empty() ? absolutepath(activesettings.SaveRamDir) : folderpart(mainloop.statebase);
}

void Tfgb::loadstatewithrom(const std::string& path) { mainloop.loadstate(path, false); }

void Tfgb::quicksavecommand() { mainloop.quicksave(); }

void Tfgb::quickloadcommand() { mainloop.quickload(); }

// The slot dialog is made on first use with this window as its parent, then reused; it starts on
// the current slot, and its slot is read back whatever `exec` returned.
void Tfgb::selectsnapcommand()
{
    if (!formsnap)
        formsnap = new TFormsnap(this);
    formsnap->choose(mainloop.stateslot);
    formsnap->exec();
    mainloop.stateslot = formsnap->slot();
}

void Tfgb::loadsnapfilecommand() { loadstatedialog(); }

// Returns false only when the dialog was cancelled (empty path). The chosen file becomes the one
// "Save state..." proposes next, and an open debugger window is refreshed to show the loaded
// state.
bool Tfgb::loadstatedialog()
{
    std::string path = opendialog("Load state", statefolder(), statefilter);
    if (path.empty())
        return false;
    laststatefile = path;
    loadstatewithrom(path);
    if (TFormdebugger* form = debugger->window())
        form->refresh();
    return true;
}

void Tfgb::savesnapfilecommand()
{
    // Proposes the last state file loaded or saved, else the ROM's state base with ".sna".
    std::string proposed = !laststatefile.empty() ? laststatefile : mainloop.statebase + ".sna";
    std::string path = savedialog("Save state", proposed, statefilter);
    if (path.empty())
        return;
    // ".sna" is added only when the file part has no dot: "/s/game" becomes "/s/game.sna",
    // "/s/game.v1" stays, and "/s.d/game" still gets ".sna" because the search starts after the
    // last slash.
    if (path.find('.', path.find_last_of('/') + 1) == std::string::npos)
        path += ".sna";
    // Set before saving, so a failed save is still proposed next time.
    laststatefile = path;
    // A failing save ends in a message box naming the path instead of passing the exception on.
    try {
        mainloop.savestatefile(path);
        mainloop.statusmessage("state saved");
    } catch (const std::exception& error) {
        showmessage(error.what(), "error while saving " + path);
    }
}

std::string Tfgb::savedialog(const std::string& title, const std::string& proposed, const std::string& filter)
{
    // The link is set paused before the modal dialog runs.
    mainloop.machine.link->setpaused(true);
    QFileDialog::Options options;
    // BOpendialog picks Qt's own file dialog over the platform's native one.
    if (activesettings.BOpendialog)
        options |= QFileDialog::DontUseNativeDialog;
    QString chosen = QFileDialog::getSaveFileName(this, QString::fromStdString(title),
                                                  QString::fromStdString(proposed), qtnamefilter(filter),
                                                  nullptr, options);
    // A cancelled dialog gives an empty string, which the callers take as "nothing chosen".
    return chosen.toStdString();
}
