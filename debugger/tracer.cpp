/*
 * Writes one text line per executed instruction into a file. start truncates the file and
 * registers the tracer with the core through settracer. stop unregisters it and closes the file;
 * it runs from the destructor, after a failed write, and once limit lines are written. Each line
 * is built from the tracer's own code view, which is brought up to the machine's state before its
 * bytes are read.
 */
#include "debugger/tracer.h"

#include <cstdio>
#include <stdexcept>

#include "core/gb.h"
#include "debugger/debuggercore.h"

ttracer::ttracer(tdebuggercore& core) : core(core), view(core) {}

ttracer::~ttracer() { stop(); }

void ttracer::start(const std::string& to, int64_t lines)
{
    // A running trace is closed before the file is reopened.
    stop();
    file.open(to, std::ios::out | std::ios::trunc);
    if (!file)
        throw std::runtime_error("cannot write trace file " + to);
    path = to;
    limit = lines;
    written = 0;
    error.clear();
    core.settracer(this);
}

void ttracer::stop()
{
    // The tracer unregisters only while the core still points at it, so a different tracer is not
    // detached.
    if (core.tracer == this)
        core.settracer(nullptr);
    if (file.is_open())
        file.close();
}

void ttracer::instruction()
{
    tgb& gb = *core.gb;
    const tgbcpu& cpu = gb.cpu;
    const uint16_t pc = static_cast<uint16_t>(core.curpc);
    view.followmachine();
    const uint8_t op = view.read(pc);
    // CB-prefixed instructions are always two bytes. Undefined opcodes with a table length of 0
    // count as one byte.
    const int length = op == 0xCB ? 2 : std::max<int>(1, view.tables.oplength[op]);
    char head[32];
    std::snprintf(head, sizeof head, "%02X:%04X ", core.codebank(pc) & 0xFF, pc);
    std::string line = head;
    std::string bytes;
    for (int i = 0; i < length; i++)
        bytes += view.tables.hexbyte[view.read(static_cast<uint16_t>(pc + i))] + " ";
    // Ten columns fit the longest case, three bytes as "XX XX XX ".
    padto(bytes, 10);
    line += bytes;
    std::string text = view.instructiontext(pc);
    padto(text, 24);
    line += text;
    char regs[96];
    // F is rebuilt from the flag fields: Z in bit 7, N in 6, H in 5, C in 4, and the low nibble
    // zero.
    uint16_t af = static_cast<uint16_t>(cpu.A << 8 | cpu.zf << 7 | cpu.nf << 6 | cpu.hf << 5 | cpu.cf << 4);
    std::snprintf(regs, sizeof regs, " AF=%04X BC=%04X DE=%04X HL=%04X SP=%04X LY=%02X CLK=%d\n", af, cpu.bc(),
                  cpu.de(), cpu.hl(), cpu.SP, gb.readmem(0xFF44), gb.clockunits());
    line += regs;
    file << line;
    if (!file) {
        error = "cannot write trace file " + path;
        stop();
        return;
    }
    // With a limit, written counts up and stop fires on the limit-th line. With 0, it only counts.
    if (limit && ++written >= limit)
        stop();
    else if (!limit)
        ++written;
}
