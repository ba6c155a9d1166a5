#pragma once
#include <cstdint>
#include <string>

#include "debugger/debuggercore.h"

class tgb;

// The debugger front end: stops the machine when the core reports a reason
// and builds stepping from temporary breakpoints in the core. How the user
// is asked what to do while stopped belongs to the window or the console,
// which derive from it and supply the break loop.
class tdebuggerrux : public tdebugger {
public:
    tdebuggerrux();

    void attach(tgb* machine);
    void enterbreak(const std::string& text, int reason) override;
    void resume() { inbreak = false; }
    // After a ROM load: the ROM's symbol file is read; breakpoints go,
    // unless the same file was loaded again, when those set by a label
    // are placed where the label now is. Returns a warning about the
    // symbol file and the breakpoints that lost their label, empty when none.
    std::string romloaded(const std::string& rompath);
    // A temporary stop at the next instruction, tested after all others.
    void breaknext(int reason);
    void stopdebugging();

    // The stepping commands; each resumes the machine.
    void trace();
    void runtonextline();
    void stepout();
    void runtocursor(uint16_t address, int32_t bank);
    void run();
    // Traces on and on, showing each instruction, until any other break.
    void animate();
    // "jump (SP); SP=SP+2": returns from the current routine without running
    // the rest of it. The machine stays stopped.
    void jumpsp();
    // Moves the stopped CPU to `pc`: an instruction the break fell into is
    // dropped and the new one starts afresh.
    void setpc(uint16_t pc);

    tdebuggercore owncore;
    bool inbreak = false;
    bool keepwindow = false;
    bool animating = false;
    bool reenter = false;
    tgb* gb = nullptr;
    uint8_t lastly = 0xFF;
    std::string loadedrom;  // the ROM file last loaded, to tell a reload from another ROM

protected:
    // Runs while stopped; returns once a command has called resume (or the
    // front end gives up). `inbreak` is set on entry.
    virtual void breakloop(const std::string& text, int reason);
    // One stop of an animation: show it and let the user interrupt.
    virtual void animatestep(const std::string& text);
};
