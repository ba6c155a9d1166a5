#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "debugger/assembler.h"
#include "debugger/codeview.h"
#include "debugger/debuggerrux.h"

// The debugger driven by text commands, one per line: the break loop of
// rux-headless --debug. Commands come from a script, then from `input`.
class tdebugconsole : public tdebuggerrux {
public:
    tdebugconsole(std::istream& input, std::ostream& output);
    ~tdebugconsole() override;

    // Reads commands from `path` before `input`; throws when it cannot be read.
    void setscript(const std::string& path);
    // Before the run: takes commands until one runs the machine.
    void start();
    // After the run's time ended: takes commands that look at the machine.
    void finish();
    // The user asked to quit (or the input ended).
    bool quitting() const { return quit; }
    // A dump, listing or ROM could not be written (the old file is kept).
    bool filewritefailed() const { return writefailed; }

    // Runs one command; returns true when it resumes the machine.
    bool command(const std::string& line);

    bool interactive = false;  // prompt instead of echoing commands

protected:
    void breakloop(const std::string& text, int reason) override;

private:
    std::istream& input;
    std::ostream& out;
    std::unique_ptr<std::istream> script;
    bool quit = false;
    bool ended = false;
    bool writefailed = false;
    tcodeview view;
    tmemoryeditor editor;

    bool readline(std::string& line);
    void commandloop();
    void showstop(const std::string& text);
    std::string disasmline(uint16_t address);

    bool runcommand(const std::string& name, const std::string& rest);
    struct tlocation {
        uint16_t addr = 0;
        int32_t bank = -1;
    };
    tlocation location(const std::string& text);
    uint16_t address(const std::string& text);
    // Shows or switches how the disassembly is written (and how "( )" reads).
    void syntax(const std::string& rest);
    uint32_t countof(const std::string& text);
    void writing(const std::function<void()>& write);
    void addbreak(const std::string& rest);
    void addwatch(const std::string& rest);
    void listbreakpoints();
    void regs();
    void mem(const std::string& rest);
    void disasm(const std::string& rest);
    void poke(const std::string& rest);
    void asmcommand(const std::string& rest);
    void setregister(const std::string& rest);
    void profile(const std::string& rest);
};
