#include "debugger/debuggerrux.h"

#include "base/settings.h"
#include "core/gb.h"

tdebuggerrux::tdebuggerrux() { core = &owncore; }

void tdebuggerrux::attach(tgb* machine)
{
    gb = machine;
    owncore.attach(machine);
    machine->debugger = this;
    // The machine told its previous debugger where the CPU stands.
    if (machine->cpu.clkopc == 0)
        owncore.curpc = machine->cpu.PC;
    owncore.rebuildwatches();
}

void tdebuggerrux::enterbreak(const std::string& text, int reason)
{
    if (inbreak)
        return;
    owncore.removetemporary();
    inbreak = true;
    owncore.rebuildwatches();
    if (reason != breaktracing)
        animating = false;
    if (animating) {
        animatestep(text);
        // A command given meanwhile (Run) may have ended the animation.
        if (animating)
            breaknext(breaktracing);
        inbreak = false;
        return;
    }
    for (int player = 0; player < 4; player++)
        for (int bit = 0; bit < 8; bit++)
            gb->setjoybit(player, bit, false);
    do {
        reenter = false;
        breakloop(text, reason);
    } while (reenter);
    inbreak = false;
}

void tdebuggerrux::breakloop(const std::string&, int) {}

void tdebuggerrux::animatestep(const std::string&) {}

std::string tdebuggerrux::romloaded(const std::string& rompath)
{
    // The same file again is the edit-assemble-reload cycle: the user's
    // breakpoints stay, and those placed by a label follow it.
    const bool reload = !loadedrom.empty() && rompath == loadedrom;
    loadedrom = rompath;
    if (reload)
        owncore.removetemporary();
    else
        owncore.clearbreakpoints();
    owncore.callstack.clear();
    std::string warning = owncore.symbols.load(tsymbols::pathfor(rompath));
    if (reload)
        for (const std::string& lost : owncore.relabel())
            warning += (warning.empty() ? "" : "\n") + lost;
    owncore.rebuildwatches();
    if (activesettings.StartDebug)
        breaknext(breakuser);
    return warning;
}

void tdebuggerrux::breaknext(int reason)
{
    tbreakpoint& bp = owncore.addbreakpoint(true);
    bp.anyaddr = true;
    bp.temporary = true;
    bp.reason = reason;
    owncore.updateexecmap();
}

void tdebuggerrux::stopdebugging()
{
    animating = false;
    owncore.removetemporary();
    inbreak = false;
}

void tdebuggerrux::trace()
{
    keepwindow = true;
    breaknext(breaktracing);
    resume();
}

// Over calls and RSTs to the instruction after them, out of a loop's
// backward conditional jump to the instruction after it; a forward
// conditional jump stops at the next instruction or at its target, where
// the program goes first; otherwise one instruction. An interrupt on the
// way is run through, not stopped in.
void tdebuggerrux::runtonextline()
{
    const uint16_t pc = static_cast<uint16_t>(owncore.curpc);
    const uint8_t op = gb->readmem(pc);
    int length = 0;
    switch (op) {
    case 0x20: case 0x28: case 0x30: case 0x38: length = 2; break;
    case 0xC4: case 0xCC: case 0xCD: case 0xD4: case 0xDC: length = 3; break;
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF: length = 1; break;
    default: break;
    }
    auto stopat = [this](bool anyaddr, uint16_t addr) {
        tbreakpoint& bp = owncore.addbreakpoint();
        bp.reason = breaktracing;
        bp.temporary = true;
        bp.skipinterrupts = true;
        bp.anyaddr = anyaddr;
        bp.addr = addr;
        bp.bank = -1;
    };
    stopat(length == 0, static_cast<uint16_t>(pc + length));
    if (length == 2) {
        const int8_t offset = static_cast<int8_t>(gb->readmem(static_cast<uint16_t>(pc + 1)));
        if (offset > 0)
            stopat(false, static_cast<uint16_t>(pc + 2 + offset));
    }
    owncore.updateexecmap();
    keepwindow = true;
    resume();
}

void tdebuggerrux::stepout()
{
    owncore.armstepout();
    resume();
}

void tdebuggerrux::runtocursor(uint16_t address, int32_t bank)
{
    tbreakpoint& bp = owncore.addbreakpoint();
    bp.addr = address;
    bp.bank = bank;
    bp.reason = breaktracing;
    bp.temporary = true;
    owncore.updateexecmap();
    resume();
}

void tdebuggerrux::animate()
{
    animating = true;
    keepwindow = true;
    breaknext(breaktracing);
    resume();
}

void tdebuggerrux::run()
{
    keepwindow = false;
    animating = false;
    resume();
}

void tdebuggerrux::jumpsp()
{
    tgbcpu& cpu = gb->cpu;
    const uint8_t low = gb->readmem(cpu.SP);
    const uint8_t high = gb->readmem(static_cast<uint16_t>(cpu.SP + 1));
    cpu.SP = static_cast<uint16_t>(cpu.SP + 2);
    setpc(static_cast<uint16_t>(low | high << 8));
}

void tdebuggerrux::setpc(uint16_t pc)
{
    gb->cpu.PC = pc;
    gb->cpu.clkopc = 0;
    owncore.curpc = pc;
}
