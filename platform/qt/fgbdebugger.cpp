// The main window's side of the debugger: the "debugger" command, Esc with
// DebugEsc, and what a break does to the main window.
#include "platform/qt/cpumeter.h"
#include "platform/qt/debuggerqt.h"
#include "platform/qt/fgb.h"
#include "platform/qt/formdebugger.h"

void Tfgb::attachdebugger()
{
    debugger = std::make_unique<tdebuggerqt>();
    debugger->attach(&mainloop.machine);
    debugger->mainwindow = this;
    debugger->quitting = [this] { return mainloop.quitting; };
    debugger->breakbegins = [this] {
        mainloop.soundstart(false);
        mainloop.settitle();
    };
    debugger->breakends = [this] {
        if (mainloop.running && !mainloop.paused)
            mainloop.soundstart(true);
        mainloop.settitle();
    };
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
        debugger->breaknext(4);
    }
}

void Tfgb::debuggercommand() { opendebugger(); }

// Inside a break the machine already stands still at the new start; when
// it runs, it stops at its next instruction.
void Tfgb::breakafterload()
{
    if (debugger->inbreak) {
        if (TFormdebugger* form = debugger->window())
            form->refresh();
        return;
    }
    mainloop.machine.debugmode = true;
    debugger->breaknext(4);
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
    if (debugger && debugger->window() && totalunits > 0)
        debugger->window()->cpumeter->feedmeter(static_cast<double>(busyunits) / totalunits,
                                                mainloop.machine.doublespeed);
}
