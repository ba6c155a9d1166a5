// What the machine derives after a save state has been stored into its
// fields: the instruction start, and the LCD state from the frame position
// (or, for older states, from the STAT mode alone).
#include "gbfixture.h"

namespace {

using AfterLoad = tgbtest;

// A state may be taken in the middle of an instruction; the debugger is
// told where that instruction starts.
TEST_F(AfterLoad, InstructionStart)
{
    struct tcase {
        const char* name;
        int32_t clkopc;
        uint8_t lastopc;
        uint16_t pc;
        int32_t pcfromstate;
        int32_t curpc;       // what the debugger is told
        uint16_t pcafter;
        int32_t clkafter;
    };
    const tcase cases[] = {
        {"at a boundary", 0, 0x00, 0x0155, -1, 0x0155, 0x0155, 0},
        {"split LDH", 8, 0xF0, 0x0156, -1, 0x0155, 0x0156, 8},
        {"split CB", 8, 0xCB, 0x0157, -1, 0x0155, 0x0157, 8},
        {"stored start, split", 8, 0xF0, 0x0000, 0x0160, 0x0160, 0x0161, 8},
        {"stored start, split CB", 8, 0xCB, 0x0000, 0x0160, 0x0160, 0x0162, 8},
        {"clkopc not a cycle", 6, 0xF0, 0x0158, -1, 0x0158, 0x0158, 0},
        {"clkopc too large", 24, 0xF0, 0x0158, -1, 0x0158, 0x0158, 0},
    };
    for (const tcase& t : cases) {
        // CB instructions at 0x0155 and 0x0160 for the CB cases.
        start(op::spin, thw::dmg, {{0x0155, {0xCB, 0x46}}, {0x0160, {0xCB, 0x7E}}});
        gb->cpu.clkopc = t.clkopc;
        gb->cpu.lastopc = t.lastopc;
        gb->cpu.PC = t.pc;
        gb->pcfromstate = t.pcfromstate;
        gb->afterload();
        EXPECT_EQ(core.curpc, t.curpc) << t.name;
        EXPECT_EQ(gb->cpu.PC, t.pcafter) << t.name;
        EXPECT_EQ(gb->cpu.clkopc, t.clkafter) << t.name;
        EXPECT_EQ(gb->pcfromstate, -1) << t.name;
        if (t.lastopc == 0xCB) {
            EXPECT_EQ(gb->cpu.cbopc, t.pcfromstate < 0 ? 0x46 : 0x7E) << t.name;
        }
    }
}

// The LCD state and its countdown from the frame position of a state.
TEST_F(AfterLoad, LcdStateFromFramePosition)
{
    struct tcase {
        const char* name;
        bool doublespeed;
        int mode;
        int32_t pos;
        uint8_t lcdint;
        uint8_t spriteduration;
        int state;
        int32_t vidtime;
    };
    const tcase cases[] = {
        {"pixel transfer", false, 3, 10 * 228 + 100, 1, 0, 6, 28},
        {"pixel transfer, sprites", false, 3, 10 * 228 + 100, 1, 20, 6, 48},
        {"start of pixel transfer", false, 3, 10 * 228 + 50, 1, 0, 5, 12},
        {"OAM search", false, 2, 10 * 228 + 20, 0, 0, 2, 2},
        {"OAM search, line interrupt", false, 2, 10 * 228 + 20, 1, 0, 3, 20},
        {"HBlank", false, 0, 10 * 228 + 200, 0, 0, 8, 28},
        {"HBlank, just begun", false, 0, 10 * 228 + 129, 1, 0, 7, 2},
        {"line start", false, 0, 11 * 228, 0, 0, 2, 2},
        {"VBlank begins (odd positions round down)", false, 0, 144 * 228 + 1, 0, 0, 9, 2},
        {"VBlank begins, double speed", true, 0, 144 * 228, 0, 0, 9, 1},
        {"frame boundary", false, 1, 144 * 228 + 4, 1, 0, 10, 8},
        {"after the boundary", false, 1, 144 * 228 + 20, 1, 0, 12, 208},
        {"VBlank line", false, 1, 150 * 228 + 100, 1, 0, 12, 128},
        {"VBlank line, LY just changed", false, 1, 150 * 228, 0, 0, 11, 2},
        {"line 153, LY 153", false, 1, 153 * 228 + 2, 1, 0, 13, 2},
        {"line 153, LY 0", false, 1, 153 * 228 + 100, 1, 0, 14, 128},
        {"first line after switch-on", false, 0, 20, 0, 0, 16, 20},
    };
    for (const tcase& t : cases) {
        start(op::spin, t.doublespeed ? thw::gbc : thw::dmg);
        if (t.doublespeed)
            gb->setspeed(true);
        gb->STAT = 0x80 | t.mode;
        gb->LY = static_cast<uint8_t>(t.pos / 228 == 153 ? 0 : t.pos / 228);
        gb->lcdpos = t.pos;
        gb->lcdint = t.lcdint;
        gb->spriteduration = t.spriteduration;
        gb->vidtime = 12345;
        gb->restorelcd();
        EXPECT_EQ(gb->lcdstate, t.state) << t.name;
        EXPECT_EQ(gb->vidtime, t.vidtime) << t.name;
    }

    start(op::spin, thw::dmg);
    gb->LCDC = 0x11;
    gb->lcdpos = 500;
    gb->restorelcd();
    EXPECT_EQ(gb->lcdstate, 1) << "LCD off";
    EXPECT_EQ(gb->vidtime, 0);
}

// States without a frame position: the STAT mode and a few flags decide,
// and the saved countdown is kept.
TEST_F(AfterLoad, LcdStateFromModeAlone)
{
    struct tcase {
        const char* name;
        int mode;
        uint8_t ly;
        bool delayed, vblankline, vidstatus;
        int state;
    };
    const tcase cases[] = {
        {"HBlank", 0, 20, false, false, false, 8},
        {"VBlank, LY 0", 1, 0, false, true, false, 14},
        {"VBlank, LY 153", 1, 153, false, true, false, 13},
        {"VBlank about to begin", 1, 144, false, false, false, 9},
        {"VBlank, LY 144", 1, 144, false, true, false, 12},
        {"VBlank, LY just changed", 1, 147, true, true, false, 11},
        {"VBlank line", 1, 147, false, true, false, 12},
        {"OAM search, LY just changed", 2, 30, true, false, false, 2},
        {"OAM search", 2, 30, false, false, false, 3},
        {"pixel transfer", 3, 30, false, false, false, 5},
        {"pixel transfer, line started", 3, 30, false, false, true, 6},
    };
    for (const tcase& t : cases) {
        start(op::spin, thw::dmg);
        gb->STAT = 0x80 | t.mode;
        gb->LY = t.ly;
        gb->lcdpos = -1;
        gb->delayedlcdint = t.delayed;
        gb->ilines = t.vblankline ? 0x01 : 0x00;
        gb->vidstatus = t.vidstatus;
        gb->vidtime = 77;
        gb->restorelcd();
        EXPECT_EQ(gb->lcdstate, t.state) << t.name;
        EXPECT_EQ(gb->vidtime, 77) << t.name;
    }
}

// A state taken at the frame boundary and loaded into another machine
// continues with the same timing.
TEST_F(AfterLoad, FrameBoundaryRoundTrip)
{
    start(op::haltloop, thw::dmg);
    runframes(3);
    gb->beforesave();
    EXPECT_EQ(gb->lcdpos, 144 * 228 + 12);
    EXPECT_EQ(gb->lcdint, 1);
    EXPECT_EQ(gb->vidstatus, 0);
    const uint8_t state = gb->lcdstate;
    const int32_t vidtime = gb->vidtime;

    gb->lcdstate = 0;
    gb->vidtime = 999;
    gb->afterload();
    EXPECT_EQ(gb->lcdstate, state);
    EXPECT_EQ(gb->vidtime, vidtime);
    EXPECT_EQ(gb->runframe(), 35112);
}

}  // namespace
