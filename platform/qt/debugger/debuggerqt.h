#pragma once
#include <functional>
#include <string>

#include "debugger/debuggerrux.h"

class QKeyEvent;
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
    // Around every stop the break loop holds, animation steps aside: true
    // before the window shows, false once a command resumed, whether or
    // not a step keeps the window (cheats, full screen, VRAM viewer).
    std::function<void(bool stopped)> stopping;
    // The main window, whose commands the debugger window's menus reuse.
    Tfgb* mainwindow = nullptr;

    // The main window's side, for the debugger window: its key handling
    // (keys typed into the debugger window while the game runs), the state
    // slot selector (F3 then), whether it is shown on its own (not docked
    // in the debugger window) and closing it, which ends the program.
    std::function<void(QKeyEvent* event, bool pressed)> mainkey;
    std::function<void()> selectslot;
    std::function<bool()> mainshown;
    std::function<void()> closemain;
    // After the debugger window read the machine again: the main window's
    // own viewers follow.
    std::function<void()> refreshed;

protected:
    void breakloop(const std::string& text, int reason) override;
    void animatestep(const std::string& text) override;

private:
    // After the last stop: keys back to the emulator, sound and main window.
    void leavebreak();

    TFormdebugger* debugwindow = nullptr;
};
