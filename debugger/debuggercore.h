#pragma once
#include <cstdint>
#include <string>

// The debugger's per-instruction check as the machine consults it in debug
// mode. With nothing armed it never reports a reason.
class tdebuggercore {
public:
    virtual ~tdebuggercore() = default;

    // Called before each instruction's timing-sensitive access; 0 = go on.
    virtual int checkinstruction();
    virtual std::string reasontext(int reason);
    virtual void rebuildwatches();

    int32_t curpc = 0;
    bool noinvalidbreak = false;
};

// The debugger front end: owns the core and runs the break loop.
class tdebugger {
public:
    virtual ~tdebugger() = default;

    // Returns when the user continues.
    virtual void enterbreak(const std::string& reason, int code);
    // Interrupt dispatch is about to push PC.
    virtual void stackpushed();

    tdebuggercore* core = nullptr;
};
