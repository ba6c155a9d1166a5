#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "debugger/codeview.h"

class tdebuggercore;

// The instruction trace: one line per executed instruction with its bank and
// address, bytes, disassembly (with labels), registers, LY and the clock.
class ttracer {
public:
    explicit ttracer(tdebuggercore& core);
    ~ttracer();

    // Starts writing to `path` (replacing it); `limit` lines, 0 for no
    // bound. Throws std::runtime_error when the file cannot be written.
    void start(const std::string& path, int64_t limit);
    void stop();
    bool on() const { return file.is_open(); }
    // Writes the line of the instruction at the core's `curpc`.
    void instruction();

    int64_t written = 0;
    std::string path;
    std::string error;  // why the trace stopped early, empty when it did not

private:
    tdebuggercore& core;
    tcodeview view;
    std::ofstream file;
    int64_t limit = 0;
};
