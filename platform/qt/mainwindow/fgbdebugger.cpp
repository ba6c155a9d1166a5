// The main window's side of the debugger: the "debugger" command, Esc with
// DebugEsc, what a break does to the main window, the "debug mode enabled"
// item and the screen docked in the debugger window (DebugScreen).
#include "base/settings.h"
#include "platform/qt/debugger/cpumeter.h"
#include "platform/qt/debugger/debuggerqt.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/mainwindow/fgbmenu.h"
#include "platform/qt/debugger/formdebugger.h"
#include "platform/qt/dialogs/formvram.h"

void Tfgb::attachdebugger()
{
    debugger = std::make_unique<tdebuggerqt>();
    debugger->attach(&mainloop.machine);
    debugger->mainwindow = this;
    debugger->quitting = [this] { return mainloop.quitting; };
    // The debugger window must be seen, and the debugger reads and patches
    // the ROM as it is, so ROM cheats come out while it holds the machine.
    debugger->stopping = [this](bool stopped) {
        if (stopped)
            leaveexclusive();
        if (cheatform)
            mainloop.cheats.setdebugging(stopped);
        // Each refresh in the break redraws the viewer; after it, the
        // viewer shows what the cheats put back.
        if (!stopped && formvram && formvram->isVisible())
            formvram->refresh(true);
    };
    // The link peer waits for this side instead of giving up on it.
    debugger->breakbegins = [this] {
        mainloop.soundstart(false);
        mainloop.settitle();
        showpartframe();
        if (mainloop.machine.link)
            mainloop.machine.link->setpaused(true);
    };
    debugger->breakends = [this] {
        if (tgfxoutpalwrapped* sink = picture.sink())
            sink->keeplocked = true;
        if (mainloop.running && !mainloop.paused)
            mainloop.soundstart(true);
        if (mainloop.machine.link)
            mainloop.machine.link->setpaused(false);
        mainloop.settitle();
    };
    debugger->mainkey = [this](QKeyEvent* event, bool pressed) {
        if (pressed)
            keyPressEvent(event);
        else
            keyReleaseEvent(event);
    };
    debugger->selectslot = [this] { selectsnapcommand(); };
    debugger->mainshown = [this] { return isVisible() && !dockedindebugger(); };
    debugger->closemain = [this] { close(); };
    debugger->refreshed = [this] {
        if (formvram && formvram->isVisible())
            formvram->refresh(true);
    };
}

// Stopped inside a frame, the lines drawn so far are shown, so that the
// picture tells where the program is; once per line, as stepping through a
// line would present the same lines again and again.
void Tfgb::showpartframe()
{
    tgfxoutpalwrapped* sink = picture.sink();
    if (!sink)
        return;
    sink->keeplocked = false;  // every frame end shows its frame while stopped
    const uint8_t ly = mainloop.machine.readmem(0xFF44);
    if (ly == debugger->lastly)
        return;
    debugger->lastly = ly;
    if (ly < 144 && sink->frameorigin) {
        sink->frameend();
        sink->present();
        sink->framebegin();
    }
}

bool Tfgb::debuggerstopped() { return debugger && debugger->inbreak; }

// Showing the debugger stops the machine at its next instruction.
void Tfgb::opendebugger()
{
    TFormdebugger& form = debugger->openwindow();
    form.show();
    form.raise();
    form.activateWindow();
    if (!debugger->inbreak) {
        mainloop.machine.debugmode = true;
        debugger->breaknext(breakuser);
        form.refresh();
    }
}

void Tfgb::debuggercommand() { opendebugger(); }

// Only a checked item acts: it switches every exception break off and
// removes all breakpoints, so the machine leaves the slow debug mode.
void Tfgb::debugmodecommand()
{
    if (!mainloop.machine.debugmode)
        return;
    if (!question("do you want to disable all exception break settings and clear all breakpoints?",
                  "disable debug mode", false))
        return;
    settingsblock& s = activesettings;
    for (bool* flag : {&s.DebugHaltBugBreak, &s.DebugVRAMbreak, &s.DebugWRAMbreak, &s.DebugSramBreak,
                       &s.DebugMBCaddr, &s.DebugInc16OAMBreak, &s.DebugDisableLCD, &s.DebugEcho,
                       &s.DebugSgbStartBreak, &s.DebugSrcBrk})
        *flag = false;
    tdebuggercore& core = debugger->owncore;
    core.clearaccessbreakpoints();
    core.clearbreakpoints();
    core.rebuildwatches();
    commit();
    reinitdevices();
}

bool Tfgb::dockedindebugger() const
{
    return debugger && debugger->window() && parentWidget() == debugger->window()->screenpanel;
}

// The main window becomes the debugger's screen panel's only child, at the
// screen's own size; the debugger window shows without asking for a break.
void Tfgb::dockindebugger()
{
    TFormdebugger& form = debugger->openwindow();
    if (!dockedindebugger())
        setParent(form.screenpanel, Qt::Widget);
    trackposition = false;
    setGeometry(0, 0, 160, 144);
    form.docking = true;
    form.applysettings();
    form.show();
    if (!debugreset)
        show();
}

void Tfgb::undock()
{
    setParent(nullptr, Qt::Window);
    if (TFormdebugger* form = debugger->window()) {
        form->docking = false;
        form->applysettings();
    }
}

// Inside a break the machine already stands still at the new start (the
// load refreshed the window); when it runs, it stops at its next
// instruction.
void Tfgb::breakafterload()
{
    if (debugger->inbreak) {
        // The reason of the break before the load no longer holds.
        if (TFormdebugger* form = debugger->window())
            form->showreason("");
        return;
    }
    mainloop.machine.debugmode = true;
    debugger->breaknext(breakuser);
}

void Tfgb::debugloadrom()
{
    if (loadromdialog())
        breakafterload();
}

void Tfgb::debugloadstate()
{
    if (loadstatedialog())
        breakafterload();
}

void Tfgb::debugreloadrom()
{
    if (!mainloop.rompath.empty() && loadrom(mainloop.rompath, true, false))
        breakafterload();
}

void Tfgb::debugresetmachine()
{
    debugreset = true;
    mainloop.reset(false);
    debugreset = false;
}

// The meter lives in the debugger window; without it there is nothing to show.
void Tfgb::cpumeter(int busyunits, int totalunits)
{
    if (debugger && debugger->window() && debugger->window()->metershown && totalunits > 0)
        debugger->window()->cpumeter->feedmeter(static_cast<double>(busyunits) / totalunits,
                                                mainloop.machine.doublespeed);
}
