// The DMG's OAM corruption. While the PPU scans OAM (mode 2) it reads one
// 8-byte row per machine cycle; a CPU access to 0xFE00-0xFEFF in that cycle,
// or a 16-bit increment or decrement whose value lies there, disturbs the
// row being read. The GBC is free of it.
#include <cstring>

#include "core/gb.h"
#include "core/stackcycles.h"

namespace {

constexpr int scanrows = 20;

uint16_t word(const uint8_t* o, int row, int i)
{
    return static_cast<uint16_t>(o[8 * row + 2 * i] | o[8 * row + 2 * i + 1] << 8);
}

void setword(uint8_t* o, int row, int i, uint16_t v)
{
    o[8 * row + 2 * i] = static_cast<uint8_t>(v);
    o[8 * row + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
}

void copyrow(uint8_t* o, int to, int from) { std::memcpy(o + 8 * to, o + 8 * from, 8); }

bool isldhlread(uint8_t op) { return op == 0x2A || op == 0x3A; }  // LD A,(HL+) and LD A,(HL-)

}  // namespace

// The OAM row the PPU reads `units` after the time accounted so far
// (before it when negative), or -1 when it reads none: not on the GBC, not
// with the LCD off, not in VBlank, and not on the first line after the LCD
// is switched on, which has no OAM scan.
int tgb::oamscanrow(int32_t units) const
{
    if (gbchw || !(LCDC & 0x80) || lcdstate == 1 || lcdstate == 15 || lcdstate == 16)
        return -1;
    int32_t pos = (framepos() + units) % frameunits;
    if (pos < 0)
        pos += frameunits;
    if (pos / lineunits >= 144)
        return -1;
    int32_t into = pos % lineunits;  // the scan starts with the line
    if (into < 0 || into >= scanrows * mcycleunits)
        return -1;
    return into / mcycleunits;
}

// A CPU read or write of 0xFE00-0xFEFF. A read that moves HL or SP in the
// same cycle (LD A,(HL+), LD A,(HL-), a pop's first byte) disturbs OAM in a
// pattern of its own; a write does not.
void tgb::oambugaccess(uint16_t address, bool write)
{
    if (gbchw)
        return;
    uint8_t op = cpu.lastopc;
    uint8_t stack = stackcycles[op];
    uint16_t low = cpu.SP, high = static_cast<uint16_t>(cpu.SP + 1);
    bool onstack = stack && (address == low || address == high);
    if (write && onstack && !(stack & popcycle)) {
        // A push stores its high byte a cycle before the low byte, but the
        // CPU hands over the low byte first: that call takes both rows.
        if (address == high && (low >> 8) == 0xFE)
            return;
        if (address == low && (high >> 8) == 0xFE)
            oambugat(accesstime(high), toambug::write);
        oambugat(accesstime(address), toambug::write);
        return;
    }
    toambug kind = toambug::read;
    if (write)
        kind = toambug::write;
    else if ((isldhlread(op) && address == cpu.hl()) || (onstack && address == low))
        kind = toambug::readinc;
    oambugat((accesstime(address) + rmwcycles(op, write) * mcycleunits) & 0x7FFFFFFF, kind);
}

// A read-modify-write on (HL) that runs whole is timed at its read (INC and
// DEC) or at its start (CB-prefixed): the machine cycles its read or write
// comes later. A split one resumes at each access and needs none.
int tgb::rmwcycles(uint8_t op, bool write) const
{
    if (!incpuslice || cpu.resuming)
        return 0;
    if (op == 0x34 || op == 0x35)
        return write ? 1 : 0;
    if (op == 0xCB)
        return write ? 3 : 2;
    return 0;
}

// INC rr, DEC rr, and a push's first decrement of SP, with the value in
// 0xFE00-0xFEFF: the OAM takes it for a write.
void tgb::oambugidu(uint16_t)
{
    if (gbchw)
        return;
    uint8_t stack = stackcycles[cpu.lastopc];
    int cycle = stack && !(stack & popcycle) ? stack - 1 : 1;
    oambugat(cycletime(cycle), toambug::write);
}

// An interrupt dispatch about to push from `sp`, its time passed already:
// the decrement in its third machine cycle and the writes in its fourth
// and fifth.
void tgb::oambugdispatch(uint16_t sp)
{
    if (gbchw)
        return;
    const uint16_t high = static_cast<uint16_t>(sp - 1), low = static_cast<uint16_t>(sp - 2);
    if ((sp >> 8) == 0xFE)
        oambugafter(-3 * mcycleunits, toambug::write);
    if ((high >> 8) == 0xFE)
        oambugafter(-2 * mcycleunits, toambug::write);
    if ((low >> 8) == 0xFE)
        oambugafter(-mcycleunits, toambug::write);
}

// An access at `at`, in clockunits(), inside the CPU run in progress.
void tgb::oambugat(int32_t at, toambug kind) { oambugafter((at - clockunits()) & 0x7FFFFFFF, kind); }

void tgb::oambugafter(int32_t units, toambug kind)
{
    int row = oamscanrow(units);
    if (row > 0)
        oamcorrupt(row, kind);
}

// The row's first word is mixed with the row before it and the rest of the
// row is copied from there; a read that also moves a pointer first smears
// the row before over its neighbours (not near the ends of OAM).
void tgb::oamcorrupt(int row, toambug kind)
{
    uint8_t next[160];
    std::memcpy(next, oam, sizeof next);
    if (kind == toambug::readinc && row >= 4 && row < scanrows - 1) {
        uint16_t a = word(next, row - 2, 0), b = word(next, row - 1, 0);
        uint16_t c = word(next, row, 0), d = word(next, row - 1, 2);
        setword(next, row - 1, 0, static_cast<uint16_t>((b & (a | c | d)) | (a & c & d)));
        copyrow(next, row, row - 1);
        copyrow(next, row - 2, row - 1);
    }
    uint16_t a = word(next, row, 0), b = word(next, row - 1, 0), c = word(next, row - 1, 2);
    uint16_t first = kind == toambug::write ? ((a ^ c) & (b ^ c)) ^ c : b | (a & c);
    copyrow(next, row, row - 1);
    setword(next, row, 0, static_cast<uint16_t>(first));
    for (int i = 0; i < 160; i++)
        oamstore(i, next[i]);
}
