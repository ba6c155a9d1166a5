#pragma once
#include <functional>
#include <string>

#include "debugger/debuggerrux.h"

class QWidget;
class Tfgb;
class TFormdebugger;

// The desktop front end of the debugger: a break runs a nested event loop
// on the GUI thread, inside the machine's run call, until a window command
// resumes or the program is asked to end.
class tdebuggerqt : public tdebuggerrux {
public:
    tdebuggerqt();
    ~tdebuggerqt() override;

    // Creates the debugger window on first use.
    TFormdebugger& openwindow();
    TFormdebugger* window() const { return debugwindow; }

    // Asked on every turn of the break loop: true ends the break for good
    // (the main window is closing), with every breakpoint removed so the
    // machine runs freely to the end of its frame.
    std::function<bool()> quitting;
    // Called when a break begins and after it ended (sound, main window).
    std::function<void()> breakbegins, breakends;
    // The main window, whose commands the debugger window's menus reuse.
    Tfgb* mainwindow = nullptr;

protected:
    void breakloop(const std::string& text, int reason) override;

private:
    TFormdebugger* debugwindow = nullptr;
};
