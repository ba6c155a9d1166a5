// The DMG's OAM corruption: CPU accesses to 0xFE00-0xFEFF and 16-bit
// increments of values there, while the PPU scans OAM, disturb the row it
// is reading.
#include <map>

#include "gbfixture.h"

namespace {

using trow = std::vector<uint8_t>;
using toam = std::vector<uint8_t>;

// Switched on at the start of a frame, the LCD's first line has no OAM scan;
// this many NOPs after the switch put an instruction's second machine cycle
// on the first cycle of line 1's scan, where the PPU reads row 0.
constexpr int scanstart = 111;

// A fixture that tells the patterns apart: all zero but row 5, so that row
// 6's first word mixes with 0xFFFF and, through the third word, 0x0F0F.
toam zerosbutrow5()
{
    toam oam(160, 0);
    const trow row5 = {0xFF, 0xFF, 0x22, 0x33, 0x0F, 0x0F, 0x44, 0x55};
    std::copy(row5.begin(), row5.end(), oam.begin() + 40);
    return oam;
}

// Every row differs from the one before, so any disturbance shows.
toam ascending()
{
    toam oam(160);
    for (int i = 0; i < 160; i++)
        oam[i] = static_cast<uint8_t>(i + 0x10);
    return oam;
}

// The rows of zerosbutrow5() after a write (or read-with-increment) takes
// row 6, and after a plain read does.
const trow mixed = {0x0F, 0x0F, 0x22, 0x33, 0x0F, 0x0F, 0x44, 0x55};
const trow readrow = {0xFF, 0xFF, 0x22, 0x33, 0x0F, 0x0F, 0x44, 0x55};

class OamBug : public tgbtest {
protected:
    // Switches the LCD off, runs `setup`, switches the LCD on, waits `nops`
    // machine cycles and runs `instruction`; returns OAM a frame later.
    toam run(const toam& fill, const tcode& setup, int nops, const tcode& instruction, thw hw = thw::dmg,
             bool debug = false)
    {
        start(op::ldh(0x40, 0x00) + setup + op::ldh(0x40, 0x81) + op::nops(nops) + instruction + op::spin, hw);
        std::copy(fill.begin(), fill.end(), gb->oam);
        if (debug) {
            realcore.attach(gb.get());
            debugger.core = &realcore;
            gb->debugmode = true;
        }
        runframes(2);
        return toam(gb->oam, gb->oam + 160);
    }

    // The rows that differ from `before`.
    static std::vector<int> changedrows(const toam& before, const toam& after)
    {
        std::vector<int> rows;
        for (int row = 0; row < 20; row++)
            if (!std::equal(before.begin() + 8 * row, before.begin() + 8 * row + 8, after.begin() + 8 * row))
                rows.push_back(row);
        return rows;
    }

    tdebuggercore realcore;
};

// The scan reads one row per machine cycle through the first 20 cycles of
// each visible line. Row 0 has no row before it and is never disturbed.
TEST_F(OamBug, RowFollowsTheScan)
{
    struct tcase {
        const char* name;
        int nops;
        std::vector<int> rows;
    };
    const tcase cases[] = {
        {"row 0", scanstart, {}},
        {"row 1", scanstart + 1, {1}},
        {"row 19, the last", scanstart + 19, {19}},
        {"after the scan", scanstart + 20, {}},
        {"row 1 of line 2", scanstart + 114 + 1, {1}},
        {"VBlank, line 145", scanstart + 144 * 114 + 1, {}},
        {"before the LCD's first full line", 20, {}},
    };
    for (const tcase& t : cases) {
        // LD DE,FE00 ... INC DE
        toam after = run(ascending(), {0x11, 0x00, 0xFE}, t.nops, {0x13});
        EXPECT_EQ(changedrows(ascending(), after), t.rows) << t.name;
    }
}

// Which instructions disturb OAM, and how, with their access on row 6.
TEST_F(OamBug, PatternPerInstruction)
{
    const tcode ldbc = {0x01, 0x00, 0xFE}, ldde = {0x11, 0x00, 0xFE}, ldhl = op::ldhl(0xFE00);
    struct tcase {
        const char* name;
        tcode setup;
        tcode instruction;
        std::map<int, trow> rows;  // the rows that change, and to what
        thw hw = thw::dmg;
        int nops = scanstart + 6;
    };
    const std::map<int, trow> writes6 = {{6, mixed}};
    const tcase cases[] = {
        {"INC BC", ldbc, {0x03}, writes6},
        {"INC DE", ldde, {0x13}, writes6},
        {"INC HL", ldhl, {0x23}, writes6},
        {"INC SP", op::ldsp(0xFE00), {0x33}, writes6},
        {"DEC BC", ldbc, {0x0B}, writes6},
        {"DEC DE", ldde, {0x1B}, writes6},
        {"DEC HL", ldhl, {0x2B}, writes6},
        {"DEC SP", op::ldsp(0xFE00), {0x3B}, writes6},
        {"INC DE from 0xFEFF", {0x11, 0xFF, 0xFE}, {0x13}, writes6},
        {"LD (HL),A", ldhl, {0x77}, writes6},
        {"LD (HL+),A", ldhl, {0x22}, writes6},
        {"LD A,(HL) at 0xFEA0", op::ldhl(0xFEA0), {0x7E}, {{6, readrow}}},
        {"LD A,(HL+)", ldhl, {0x2A}, {{4, mixed}, {5, mixed}, {6, mixed}}},
        {"LD A,(HL-)", ldhl, {0x3A}, {{4, mixed}, {5, mixed}, {6, mixed}}},
        {"POP BC", op::ldsp(0xFEF0), {0xC1}, {{4, mixed}, {5, mixed}, {6, mixed}, {7, mixed}}},
        {"PUSH BC: the high byte's row before the low byte's", op::ldsp(0xFEF0), {0xC5},
         {{6, mixed}, {7, mixed}, {8, mixed}}},
        {"INC (HL): read, then write a cycle later", ldhl, {0x34}, {{6, readrow}, {7, mixed}}},
        {"SET 0,(HL): read and write in its third and fourth cycles", ldhl, {0xCB, 0xC6}, {{6, readrow}, {7, mixed}},
         thw::dmg, scanstart + 5},
        {"SGB", ldde, {0x13}, writes6, thw::sgb},
        {"INC DE from 0xFDFF", {0x11, 0xFF, 0xFD}, {0x13}, {}},
        {"INC DE from 0xFF00", {0x11, 0x00, 0xFF}, {0x13}, {}},
        {"ADD HL,BC", ldhl, {0x09}, {}},
        {"GBC in its own mode", ldde, {0x13}, {}, thw::gbc},
        {"GBC running a DMG cartridge", ldde, {0x13}, {}, thw::gbcdmg},
    };
    for (const tcase& t : cases) {
        toam expected = zerosbutrow5();
        for (const auto& [row, bytes] : t.rows)
            std::copy(bytes.begin(), bytes.end(), expected.begin() + 8 * row);
        EXPECT_EQ(run(zerosbutrow5(), t.setup, t.nops, t.instruction, t.hw), expected) << t.name;
    }
}

// An interrupt dispatch pushes as PUSH does: a decrement and two writes
// in consecutive machine cycles, each disturbing its row.
TEST_F(OamBug, InterruptDispatchPushes)
{
    // The mode 2 STAT interrupt wakes HALT as line 1's scan begins; the
    // handler spins, so only the dispatch touches the stack.
    const tcode setup = op::ldsp(0xFEF0) + op::ldh(0xFF, 0x02) + op::ldh(0x41, 0x20) + op::clearif + tcode{0xFB};
    start(op::ldh(0x40, 0x00) + setup + op::ldh(0x40, 0x81) + op::halt + op::spin, thw::dmg, {{0x48, op::spin}});
    const toam before = ascending();
    std::copy(before.begin(), before.end(), gb->oam);
    runframes(2);
    ASSERT_EQ(gb->cpu.PC, 0x48) << "the handler runs";
    std::vector<int> rows = changedrows(before, toam(gb->oam, gb->oam + 160));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], rows[0] + 1);
    EXPECT_EQ(rows[2], rows[0] + 2);
}

// Debug mode places each access at its machine cycle as a normal run does,
// and the debugger's look-ahead at each instruction leaves OAM alone.
TEST_F(OamBug, DebugModeDisturbsTheSameRows)
{
    struct tcase {
        const char* name;
        tcode setup;
        tcode instruction;
    };
    const tcase cases[] = {
        {"INC DE", {0x11, 0x00, 0xFE}, {0x13}},
        {"LD A,(HL+)", op::ldhl(0xFE00), {0x2A}},
        {"PUSH BC", op::ldsp(0xFEF0), {0xC5}},
    };
    for (const tcase& t : cases) {
        toam normal = run(zerosbutrow5(), t.setup, scanstart + 6, t.instruction);
        EXPECT_EQ(run(zerosbutrow5(), t.setup, scanstart + 6, t.instruction, thw::dmg, true), normal) << t.name;
        EXPECT_NE(normal, zerosbutrow5()) << t.name;
    }
}

}  // namespace
