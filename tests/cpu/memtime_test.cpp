// Instructions with a timing-sensitive access stop before it when the
// window ends inside them, and finish the access in the next call.
#include "cpubus.h"

namespace {

using Memtime = CpuTest;

TEST_F(Memtime, LoadFromHlStopsBeforeTheReadAndFinishesNextCall)
{
    load({0x7E});  // LD A,(HL)
    cpu.sethl(0xC123);
    mem[0xC123] = 0x5A;

    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 4);
    EXPECT_EQ(cpu.PC, 0x0101);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cpu.A, 0);

    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 0);
    EXPECT_EQ(cpu.A, 0x5A);
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'r', 0xC123, 0x5A, 0}}));
}

// The machine times an access from the clocks already spent: a resumed
// access comes after the four its call took first, a whole instruction's
// at memtimetable clocks into it. resuming tells the two apart.
TEST_F(Memtime, ResumedAccessIsMarkedWhileItRuns)
{
    load({0xE0, 0x10, 0xE0, 0x11});  // LDH (0x10),A twice
    static std::vector<bool> seen;
    static const tgbcpu* running;
    seen.clear();
    running = &cpu;
    cpu.onwrite = [](void*, uint16_t, uint8_t) { seen.push_back(running->resuming); };
    run(4);
    EXPECT_TRUE(seen.empty());
    run(16);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(cpu.resuming);
}

TEST_F(Memtime, EnoughBudgetRunsTheInstructionAtOnce)
{
    load({0x7E});
    cpu.sethl(0xC000);
    EXPECT_EQ(run(8), 8);
    EXPECT_EQ(cpu.clkopc, 0);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Memtime, HlPostIncrementHappensWithTheResumedAccess)
{
    load({0x22, 0x3A});  // LD (HL+),A ; LD A,(HL-)
    cpu.sethl(0xC000);
    cpu.A = 0x77;
    run(4);
    EXPECT_EQ(cpu.hl(), 0xC000);
    run(4);
    EXPECT_EQ(cpu.hl(), 0xC001);
    EXPECT_EQ(mem[0xC000], 0x77);

    mem[0xC001] = 0x42;
    run(4);
    EXPECT_EQ(cpu.hl(), 0xC001);
    run(4);
    EXPECT_EQ(cpu.hl(), 0xC000);
    EXPECT_EQ(cpu.A, 0x42);
}

TEST_F(Memtime, IncrementOfHlSplitsIntoReadAndWrite)
{
    load({0x34});  // INC (HL)
    cpu.sethl(0xC000);
    mem[0xC000] = 0x0F;
    setflags(1, 1, 0, 1);

    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 4);
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 8);
    EXPECT_EQ(cpu.memtimereg, 0x10);
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'r', 0xC000, 0x0F, 0}}));
    EXPECT_EQ(cpu.zf, 1);  // flags wait for the write

    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 0);
    EXPECT_EQ(log.back(), (tbusaccess{'w', 0xC000, 0x10, 0}));
    EXPECT_EQ(cpu.zf, 0);
    EXPECT_EQ(cpu.nf, 0);
    EXPECT_EQ(cpu.hf, 1);
    EXPECT_EQ(cpu.cf, 1);
}

// Read-modify-write instructions give the same result however the window
// boundaries cut them, and always take their full time.
TEST_F(Memtime, ReadModifyWriteResultDoesNotDependOnTheSplit)
{
    struct tcase {
        std::initializer_list<uint8_t> code;
        uint8_t before, after;
        int z, n, h, c;
        int clocks;
    };
    const tcase cases[] = {
        {{0x34}, 0x0F, 0x10, 0, 0, 1, 1, 12},        // INC (HL), carry kept
        {{0x34}, 0xFF, 0x00, 1, 0, 1, 1, 12},
        {{0x35}, 0x10, 0x0F, 0, 1, 1, 1, 12},        // DEC (HL)
        {{0x35}, 0x01, 0x00, 1, 1, 0, 1, 12},
        {{0xCB, 0x06}, 0x80, 0x01, 0, 0, 0, 1, 16},  // RLC (HL)
        {{0xCB, 0x1E}, 0x01, 0x80, 0, 0, 0, 1, 16},  // RR (HL) with carry in
        {{0xCB, 0x36}, 0x00, 0x00, 1, 0, 0, 0, 16},  // SWAP (HL)
        {{0xCB, 0xDE}, 0x00, 0x08, 0, 1, 0, 1, 16},  // SET 3,(HL): flags kept
        {{0xCB, 0x86}, 0xFF, 0xFE, 0, 1, 0, 1, 16},  // RES 0,(HL)
    };
    // Budgets handed to successive calls, repeated until the instruction is
    // done. An EI after it returns at once, so no call runs far beyond it.
    const std::vector<std::vector<int32_t>> schedules = {
        {16}, {4}, {1}, {8, 4}, {8, 8}, {4, 12}, {12, 4}, {4, 8}};
    for (const tcase& t : cases) {
        for (const auto& schedule : schedules) {
            SetUp();
            load(t.code);
            mem[0x0100 + t.code.size()] = 0xFB;
            cpu.sethl(0xC000);
            mem[0xC000] = t.before;
            setflags(0, 1, 0, 1);
            int32_t clocks = 0;
            const size_t end = 0x0100 + t.code.size();
            for (size_t i = 0; i < 10 && !(cpu.clkopc == 0 && cpu.PC >= end); i++)
                clocks += run(schedule[i % schedule.size()]);
            if (cpu.lastopc == 0xFB)
                clocks -= 4;
            SCOPED_TRACE(testing::Message() << "opcode " << int(*t.code.begin()) << " schedule "
                                            << schedule.size() << " calls from " << schedule[0]);
            EXPECT_EQ(cpu.clkopc, 0);
            EXPECT_EQ(clocks, t.clocks);
            EXPECT_EQ(mem[0xC000], t.after);
            EXPECT_EQ(cpu.zf, t.z);
            EXPECT_EQ(cpu.nf, t.n);
            EXPECT_EQ(cpu.hf, t.h);
            EXPECT_EQ(cpu.cf, t.c);
        }
    }
}

TEST_F(Memtime, StoreToAbsoluteAddressFetchesItsOperandsOnResumption)
{
    load({0xEA, 0x00, 0xC0});  // LD (0xC000),A
    cpu.A = 0x99;
    EXPECT_EQ(run(12), 12);
    EXPECT_EQ(cpu.clkopc, 12);
    EXPECT_EQ(cpu.PC, 0x0101);

    // The operand bytes change in between: the new ones are used.
    mem[0x0101] = 0x34;
    mem[0x0102] = 0x12;
    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.PC, 0x0103);
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'w', 0x1234, 0x99, 0}}));
}

TEST_F(Memtime, HighPageAndImmediateStoresFetchTheirOperandOnResumption)
{
    struct tcase {
        uint8_t opcode;
        int k;
        tbusaccess access;  // with the operand byte 0x80
    };
    const tcase cases[] = {
        {0xE0, 8, {'w', 0xFF80, 0x11, 0}},  // LDH (n),A
        {0xF0, 8, {'r', 0xFF80, 0x00, 0}},  // LDH A,(n)
        {0x36, 8, {'w', 0xC000, 0x80, 0}},  // LD (HL),n
        {0xFA, 12, {'r', 0x8080, 0x00, 0}}, // LD A,(nn)
    };
    for (const tcase& t : cases) {
        SetUp();
        load({t.opcode, 0x40, 0x40});
        cpu.A = 0x11;
        cpu.sethl(0xC000);
        EXPECT_EQ(run(t.k), t.k);
        EXPECT_EQ(cpu.clkopc, t.k);
        EXPECT_EQ(cpu.PC, 0x0101);
        mem[0x0101] = 0x80;
        mem[0x0102] = 0x80;
        run(4);
        EXPECT_EQ(log, std::vector<tbusaccess>{t.access}) << "opcode " << int(t.opcode);
    }
}

TEST_F(Memtime, CbOnHlSplitsBeforeTheReadThenBeforeTheWrite)
{
    load({0xCB, 0x06});  // RLC (HL)
    cpu.sethl(0xC000);
    mem[0xC000] = 0x80;

    EXPECT_EQ(run(8), 8);
    EXPECT_EQ(cpu.clkopc, 8);
    EXPECT_EQ(cpu.PC, 0x0102);
    EXPECT_EQ(cpu.cbopc, 0x06);
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 12);
    EXPECT_EQ(cpu.memtimereg, 0x80);
    EXPECT_EQ(log.size(), 1u);

    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 0);
    EXPECT_EQ(log.back(), (tbusaccess{'w', 0xC000, 0x01, 0}));
    EXPECT_EQ(cpu.cf, 1);
}

TEST_F(Memtime, BitOnHlReadsTwiceWhenSplitAndOnlyTheSecondReadCounts)
{
    load({0xCB, 0x7E});  // BIT 7,(HL)
    cpu.sethl(0xC000);
    mem[0xC000] = 0x00;
    setflags(0, 1, 0, 1);

    EXPECT_EQ(run(8), 8);
    EXPECT_EQ(cpu.clkopc, 8);
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'r', 0xC000, 0x00, 8}}));
    EXPECT_EQ(cpu.zf, 0);  // untouched by the first read
    EXPECT_EQ(cpu.hf, 0);

    mem[0xC000] = 0x80;
    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(cpu.clkopc, 0);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), (tbusaccess{'r', 0xC000, 0x80, 0}));
    EXPECT_EQ(cpu.zf, 0);
    EXPECT_EQ(cpu.nf, 0);
    EXPECT_EQ(cpu.hf, 1);
    EXPECT_EQ(cpu.cf, 1);
}

TEST_F(Memtime, BitOnHlWithEnoughBudgetReadsOnce)
{
    load({0xCB, 0x46});  // BIT 0,(HL)
    cpu.sethl(0xC000);
    EXPECT_EQ(run(12), 12);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(cpu.zf, 1);
}

// The published tables must name exactly the clocks at which each
// instruction stops, since the debugger steps by them.
TEST_F(Memtime, TablesMatchWhereInstructionsStop)
{
    for (int op = 0; op < 256; op++) {
        if (op == 0xCB)
            continue;
        SetUp();
        load({static_cast<uint8_t>(op)});
        run(1);
        EXPECT_EQ(cpu.clkopc, memtimetable[op]) << "opcode " << op;
        if (cpu.clkopc) {
            EXPECT_EQ(cpu.budget, 1 - cpu.clkopc) << "opcode " << op;
        }
    }
    for (int cb = 0; cb < 256; cb++) {
        SetUp();
        load({0xCB, static_cast<uint8_t>(cb)});
        run(1);
        EXPECT_EQ(cpu.clkopc, memtimetablecb[cb]) << "CB " << cb;
    }
}

TEST_F(Memtime, WriteThatAsksForBreakoutEndsTheRun)
{
    load({0x77, 0x00, 0x00});  // LD (HL),A
    cpu.sethl(0xFF40);
    breakaddress = 0xFF40;
    EXPECT_EQ(run(100), 8);
    EXPECT_TRUE(cpu.breakout);

    // The same write elsewhere runs on to the end of the budget.
    SetUp();
    cpu.sethl(0xC000);
    EXPECT_EQ(run(100), 100);
}

TEST_F(Memtime, ResumedWriteThatAsksForBreakoutEndsTheRun)
{
    load({0x77, 0x00, 0x00});
    cpu.sethl(0xFF40);
    breakaddress = 0xFF40;
    run(4);
    EXPECT_FALSE(cpu.breakout);
    EXPECT_EQ(run(100), 4);
    EXPECT_TRUE(cpu.breakout);
    EXPECT_EQ(cpu.PC, 0x0101);
}

}  // namespace
