// OAM DMA and the GBC's VRAM DMA.
#include <algorithm>

#include "core/gb.h"
#include "core/stackcycles.h"

// The time of the memory access the CPU is making, in clockunits(). Beyond
// the timed data access of split instructions, opcode and operand fetches
// and stack accesses are placed at their machine cycle, for what OAM DMA's
// lock-out of OAM lets through.
int32_t tgb::accesstime(uint16_t address) const
{
    if (!incpuslice || cpu.resuming)
        return (clockunits() + accessoffset()) & 0x7FFFFFFF;
    int32_t cycle;
    uint8_t stack = stackcycles[cpu.lastopc];
    if (address == cpu.PC && address != cpu.opcpc) {
        cycle = (address - cpu.opcpc) & 0xFFFF;  // an operand fetch
    } else if (address == cpu.PC) {
        cycle = 0;  // the opcode fetch itself
    } else if (stack && (address == cpu.SP || address == static_cast<uint16_t>(cpu.SP + 1))) {
        bool later = (stack & popcycle) ? address != cpu.SP : address == cpu.SP;
        cycle = (stack & ~popcycle) + (later ? 1 : 0);
    } else {
        return (clockunits() + accessoffset()) & 0x7FFFFFFF;
    }
    return cycletime(cycle);
}

// The time of machine cycle `cycle` of the instruction the CPU is running.
// A resumed split instruction is at its timed access already.
int32_t tgb::cycletime(int cycle) const
{
    if (!incpuslice || cpu.resuming)
        return (clockunits() + accessoffset()) & 0x7FFFFFFF;
    return (clockunits() + ((piecestart + runstartbudget - cpu.budget + 4 * cycle) >> clockshift)) & 0x7FFFFFFF;
}

// A write to DMA starts a transfer two machine cycles later: the cycle of
// the write and one more. One already running goes on until then.
void tgb::oamdma(uint8_t value)
{
    int32_t now = accesstime(0xFF46);
    bool running = dmaactive && dmablocksoam(0xFF46);
    DMA = value;
    dmaoverlap = running;
    dmaactive = true;
    dmacopied = 0;
    dmastartat = (now + 2 * mcycleunits) & 0x7FFFFFFF;
}

// Copies the bytes whose machine cycles have come by `now`; byte i goes at
// dmastartat + i cycles, and OAM opens again a cycle after the last. The
// transfer is let go only between CPU runs (account), since the accesses of
// one instruction need not come in the order of their cycles.
void tgb::dmaprogress(int32_t now)
{
    int32_t since = (now - dmastartat) & 0x7FFFFFFF;
    if (since >= 0x40000000)
        return;  // the transfer has not begun
    int32_t due = std::min(since / mcycleunits + 1, 160);
    bool saved = oamwriteinacc;
    oamwriteinacc = false;
    int page = DMA;
    for (; dmacopied < due; dmacopied++) {
        uint8_t byte = 0xFF;
        if (page < 0xE0 || !gbchw)
            byte = readmem(static_cast<uint16_t>(((page >= 0xE0 ? page - 0x20 : page) << 8) + dmacopied));
        oamwrite(dmacopied, byte);
    }
    oamwriteinacc = saved;
    dmaoverlap = false;
    if (since >= 160 * mcycleunits && !incpuslice)
        dmaactive = false;
}

bool tgb::dmablocksoam(uint16_t address)
{
    int32_t now = accesstime(address);
    dmaprogress(now);
    int32_t since = (now - dmastartat) & 0x7FFFFFFF;
    if (since >= 0x40000000)
        return dmaoverlap;  // before the start: only a transfer still running blocks
    return since < 160 * mcycleunits;
}

// The DMG's OAM DMA holds the bus it reads from, the video bus (VRAM) or
// the external one (cartridge, work RAM and its echo): a CPU read on that
// bus while the transfer runs gets the byte being moved.
bool tgb::dmabusconflict(uint16_t address, uint8_t& moving)
{
    bool video = address >= 0x8000 && address < 0xA000;
    bool external = !video && address < 0xFE00;
    int page = DMA >= 0xE0 ? DMA - 0x20 : DMA;
    bool fromvideo = page >= 0x80 && page < 0xA0;
    if (!(fromvideo ? video : external))
        return false;
    int32_t since = (accesstime(address) - dmastartat) & 0x7FFFFFFF;
    if (since >= 160 * mcycleunits)
        return false;  // not begun (a wrapped distance) or over
    moving = readmem(static_cast<uint16_t>((page << 8) + since / mcycleunits));
    return true;
}

static bool invram(uint16_t address) { return address >= 0x8000 && address < 0xA000; }

void tgb::writehdma5(uint8_t value)
{
    if (HDMA5 >= 0) {  // an HBlank DMA is running
        if (!(value & 0x80)) {
            HDMA5 = static_cast<int8_t>(HDMA5 | 0x80);
            return;
        }
    } else if (!(value & 0x80)) {
        // General-purpose DMA: all at once, the CPU waits.
        int length = ((value & 0x7F) + 1) * 16;
        hdmasrc &= 0xFFF0;
        hdmadst &= 0xFFF0;
        uint8_t substitute = invram(hdmasrc) ? 0x3E : 0x0F;
        int counter = 3;
        for (int i = 0; i < length; i++) {
            hdmadst = static_cast<uint16_t>((hdmadst & 0x1FFF) | 0x8000);
            if (invram(hdmasrc))
                counter--;
            uint8_t byte = counter == 3 ? readmem(hdmasrc) : counter >= 1 ? substitute : 0xFF;
            writemem(hdmadst, byte);
            hdmasrc++;
            hdmadst++;
        }
        HDMA5 = -1;
        hdmadst &= 0x1FF0;
        advance(length);
        return;
    }
    HDMA5 = static_cast<int8_t>(value & 0x7F);
    // Started with the LCD off or in an HBlank whose block is behind it, the
    // transfer copies its first block at once.
    bool idle = !(LCDC & 0x80) || ((STAT & 3) == 0 && lcdstate != 7);
    if (idle) {
        hdmablock();
    } else if (value == 0x80) {
        if ((STAT & 3) == 3) {
            // Let the end of pixel transfer happen right after this
            // instruction; the block is copied there.
            hdmacut = true;
            vidtime = -1;
        } else {
            hdmablock();
        }
    }
}

void tgb::hdmablock()
{
    if (!gbcmode || HDMA5 < 0)
        return;
    // Run from the LCD's events, it writes as VRAM stands at this point.
    settleaccess();
    hdmasrc &= 0xFFF0;
    hdmadst = static_cast<uint16_t>((hdmadst & 0x1FF0) | 0x8000);
    for (int i = 0; i < 16; i++)
        writemem(static_cast<uint16_t>(hdmadst + i), readmem(static_cast<uint16_t>(hdmasrc + i)));
    hdmasrc = static_cast<uint16_t>(hdmasrc + 16);
    hdmadst = static_cast<uint16_t>((hdmadst + 16) & 0x1FF0);
    HDMA5 = static_cast<int8_t>(HDMA5 - 1);
    advance(16);
}
