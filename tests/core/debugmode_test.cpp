// Debug mode: the CPU runs a machine cycle at a time and the debugger is
// asked once per instruction, without changing what the program sees.
#include "gbfixture.h"

#include <optional>
#include <set>
#include <utility>

namespace {

using DebugMode = tgbtest;

// A program busy with the LCD, the timer and two interrupt handlers: it
// logs LY, TIMA and STAT round a 4 KiB ring at 0xC000 while VBlank and
// timer handlers count in 0xFF80 and 0xFF81.
trom busyprogram()
{
    trom rom;
    rom.code = op::ldhl(0xC000) + op::ldh(0x07, 0x05) + op::ldh(0x06, 0xC0) + op::clearif + op::ldh(0xFF, 0x05) +
               tcode{0xFB} +
               // loop: LDH A,(44) ; LD (HL+),A ; LDH A,(05) ; LD (HL+),A ; LDH A,(41) ; LD (HL+),A ;
               //       LD A,H ; CP D0 ; JR NZ,loop ; LD H,C0 ; JR loop
               tcode{0xF0, 0x44, 0x22, 0xF0, 0x05, 0x22, 0xF0, 0x41, 0x22, 0x7C, 0xFE, 0xD0, 0x20, 0xF2, 0x26, 0xC0,
                     0x18, 0xEE};
    // PUSH AF ; LDH A,(n) ; INC A ; LDH (n),A ; POP AF ; RETI
    rom.extra = {{0x40, {0xF5, 0xF0, 0x80, 0x3C, 0xE0, 0x80, 0xF1, 0xD9}},
                 {0x50, {0xF5, 0xF0, 0x81, 0x3C, 0xE0, 0x81, 0xF1, 0xD9}}};
    return rom;
}

// On GBC hardware: switches speed, logs LY and DIV round the ring, again
// and again.
trom speedswitching()
{
    trom rom;
    rom.cgb = 0x80;
    // LD HL,C000 ; loop: LD A,1 ; LDH (4D),A ; STOP ; LDH A,(44) ; LD (HL+),A ;
    //   LDH A,(04) ; LD (HL+),A ; LD A,H ; CP D0 ; JR NZ,loop ; LD H,C0 ; JR loop
    rom.code = op::ldhl(0xC000) + tcode{0x3E, 0x01, 0xE0, 0x4D, 0x10, 0x00, 0xF0, 0x44, 0x22, 0xF0, 0x04, 0x22,
                                        0x7C, 0xFE, 0xD0, 0x20, 0xEF, 0x26, 0xC0, 0x18, 0xEB};
    return rom;
}

struct toutcome {
    std::vector<uint8_t> ring, hram;
    std::vector<int32_t> frames;
    uint16_t pc, sp, hl;
    int32_t clock;
};

class DebugModeRun : public tgbtest {
protected:
    toutcome run(bool debug, const trom& rom = busyprogram(), int32_t systemmode = 0)
    {
        return runpieces(debug, rom, systemmode, {});
    }
    // Up to `until` on the clock in runs stopped after `piece` units; a
    // stopped frame's end is where a run returns too.
    toutcome runpieces(bool debug, const trom& rom, int32_t systemmode, std::optional<std::pair<int32_t, int32_t>> pieces)
    {
        activesettings.UninitedWRAM = 1;
        activesettings.SystemMode = systemmode;
        start(rom);
        gb->debugmode = debug;
        toutcome out;
        if (pieces) {
            const auto [piece, until] = *pieces;
            for (int runs = 0; gb->clockunits() != until && runs < 1000000; runs++)
                gb->runframe(piece);
        } else {
            for (int frame = 0; frame < 3; frame++)
                out.frames.push_back(gb->runframe());
        }
        out.ring.assign(gb->wram, gb->wram + 0x1000);
        out.hram.assign(gb->hram, gb->hram + 127);
        out.pc = gb->cpu.PC;
        out.sp = gb->cpu.SP;
        out.hl = gb->cpu.hl();
        out.clock = gb->clockunits();
        return out;
    }
};

TEST_F(DebugModeRun, SameOutcomeAsNormalRuns)
{
    toutcome normal = run(false);
    ASSERT_GT(normal.hram[0], 0) << "VBlank handler ran";
    ASSERT_GT(normal.hram[1], 0) << "timer handler ran";
    EXPECT_TRUE(core.checks.empty()) << "the debugger is not asked outside debug mode";

    toutcome debug = run(true);
    EXPECT_EQ(debug.frames, normal.frames);
    EXPECT_EQ(debug.ring, normal.ring);
    EXPECT_EQ(debug.hram, normal.hram);
    EXPECT_EQ(debug.pc, normal.pc);
    EXPECT_EQ(debug.sp, normal.sp);
    EXPECT_EQ(debug.hl, normal.hl);
    EXPECT_EQ(debug.clock, normal.clock);
    int handled = debug.hram[0] + debug.hram[1];
    EXPECT_GE(debugger.pushes, handled) << "told of every dispatch";
    EXPECT_LE(debugger.pushes, handled + 1);
}

// Frames run in pieces, as a short bounded run does, end where whole frames
// do and leave the machine as they would.
TEST_F(DebugModeRun, FramesInPiecesEndAsWholeFrames)
{
    for (bool debug : {false, true}) {
        toutcome whole = run(debug);
        for (int32_t piece : {1, 1000, 20000}) {
            toutcome pieces = runpieces(debug, busyprogram(), 0, std::pair{piece, whole.clock});
            EXPECT_EQ(pieces.clock, whole.clock) << debug << " " << piece;
            EXPECT_EQ(pieces.ring, whole.ring) << debug << " " << piece;
            EXPECT_EQ(pieces.hram, whole.hram) << debug << " " << piece;
            EXPECT_EQ(pieces.pc, whole.pc) << debug << " " << piece;
            EXPECT_EQ(pieces.hl, whole.hl) << debug << " " << piece;
        }
    }
}

// A speed switch in the middle of a CPU run converts what is left of that
// run, in debug mode as in normal runs.
TEST_F(DebugModeRun, SpeedSwitchesKeepTheTiming)
{
    toutcome normal = run(false, speedswitching(), 1);
    ASSERT_NE(normal.ring, std::vector<uint8_t>(0x1000, 0)) << "the program logged";
    toutcome debug = run(true, speedswitching(), 1);
    EXPECT_EQ(debug.frames, normal.frames);
    EXPECT_EQ(debug.ring, normal.ring);
    EXPECT_EQ(debug.pc, normal.pc);
    EXPECT_EQ(debug.hl, normal.hl);
    EXPECT_EQ(debug.clock, normal.clock);
}

// The CPU runs on through divider steps that only move DIV; a break inside
// such a run must still show DIV as of the instruction it stops at, in
// step with the divider's clock.
TEST_F(DebugMode, BreaksSeeDivAsOfTheirInstruction)
{
    start(op::spin, thw::dmg);
    std::set<int> offsets;
    core.reason = [](int32_t) { return 1; };
    debugger.onbreak = [&] {
        int32_t divider = gb->dividervalue() & 0x7FFFFFFF;
        offsets.insert((gb->readmem(0xFF04) - (divider >> 7)) & 0xFF);
    };
    gb->debugmode = true;
    runframes(1);
    EXPECT_GT(debugger.breaks.size(), 5000u);
    EXPECT_EQ(offsets.size(), 1u) << "DIV and the divider disagree at some break";
}

// A break stops the machine inside runframe; when the user continues it
// goes on as if nothing happened, also when the debugger asked the CPU to
// return (as it does after changing the machine).
TEST_F(DebugModeRun, BreakAndContinue)
{
    const toutcome normal = run(false);
    for (bool breakout : {false, true}) {
        activesettings.UninitedWRAM = 1;
        start(busyprogram());
        bool broke = false;
        int32_t clockatbreak = -1;
        const int32_t ldah = 0x0150 + 28;  // LD A,H in the loop
        core.reason = [&](int32_t pc) {
            if (pc == ldah && !broke) {
                broke = true;
                return 7;
            }
            return 0;
        };
        debugger.onbreak = [&] {
            clockatbreak = gb->clockunits();
            if (breakout)
                gb->cpu.breakout = true;
        };
        gb->debugmode = true;
        const int32_t startclock = gb->clockunits();
        std::vector<int32_t> frames;
        for (int frame = 0; frame < 3; frame++)
            frames.push_back(gb->runframe());

        const char* name = breakout ? "CPU asked to return" : "plain continue";
        ASSERT_EQ(debugger.breaks.size(), 1u) << name;
        EXPECT_EQ(debugger.breaks[0], (std::pair<std::string, int>{"reason 7", 7})) << name;
        // JP 0150 (8 units), LD HL (6), three LD A / LDH pairs (10 each),
        // XOR A (2), LDH (0F),A (6), EI (2), then the loop's first six
        // instructions (3 x (6 + 4)) come before LD A,H.
        EXPECT_EQ(elapsed(startclock, clockatbreak), 8 + 6 + 30 + 2 + 6 + 2 + 30)
            << name << ": the clock counts the time run so far";
        EXPECT_EQ(frames, normal.frames) << name;
        EXPECT_EQ(std::vector<uint8_t>(gb->wram, gb->wram + 0x1000), normal.ring) << name;
        EXPECT_EQ(gb->clockunits(), normal.clock) << name;
    }
}

// Each instruction is checked once, with curpc at its start; a sleeping
// CPU is checked whenever it is given time.
TEST_F(DebugMode, OneCheckPerInstruction)
{
    // LD A,5 ; LDH (80),A ; INC A ; LD (HL),A ; NOP ; HALT ; NOP
    start(op::lda(5) + tcode{0xE0, 0x80, 0x3C, 0x77, 0x00, 0x76, 0x00}, thw::dmg);
    gb->cpu.sethl(0xC000);
    gb->debugmode = true;
    runframes(1);
    ASSERT_GE(core.checks.size(), 10u);
    const std::vector<int32_t> first(core.checks.begin(), core.checks.begin() + 7);
    EXPECT_EQ(first, (std::vector<int32_t>{0x0100, 0x0150, 0x0152, 0x0154, 0x0155, 0x0156, 0x0157}));
    // Asleep for the rest of the frame: checked each time the machine
    // plans a CPU run, at the address after HALT.
    for (size_t i = 7; i < core.checks.size(); i++)
        ASSERT_EQ(core.checks[i], 0x0158) << i;
    EXPECT_GT(core.checks.size(), 154u * 4);
    EXPECT_EQ(read(0xFF80), 5);
    EXPECT_EQ(read(0xC000), 6);
}

}  // namespace
