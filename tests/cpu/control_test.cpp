// HALT, the halt bug, EI/DI/RETI, STOP and undefined opcodes.
#include "cpubus.h"

namespace {

using Control = CpuTest;

TEST_F(Control, HaltedWithoutRequestSpendsTheWholeWindow)
{
    load({0x76, 0x3C});  // HALT ; INC A
    EXPECT_EQ(run(100), 4);
    EXPECT_TRUE(cpu.HALT);
    EXPECT_TRUE(cpu.breakout);

    log.clear();
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(cpu.budget, 0);
    EXPECT_EQ(cpu.PC, 0x0101);
    EXPECT_EQ(cpu.A, 0);
    // IE then IF, through the bus.
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'r', 0xFFFF, 0, 100}, {'r', 0xFF0F, 0, 100}}));
}

TEST_F(Control, HaltRunsOnOnceAnEnabledInterruptIsRequested)
{
    load({0x76, 0x3C});
    run(100);
    mem[0xFFFF] = 0x04;
    mem[0xFF0F] = 0xE4;
    run(4);
    EXPECT_EQ(cpu.A, 1);
    EXPECT_TRUE(cpu.HALT) << "only dispatch or DI clears HALT";

    // Requested but not enabled, or above bit 4: still asleep.
    SetUp();
    load({0x76, 0x3C});
    run(100);
    mem[0xFFFF] = 0xE1;
    mem[0xFF0F] = 0xE2;
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(cpu.A, 0);
}

// HALT ; INC A ; NOP with an enabled interrupt already requested. With the
// bug the INC A byte is fetched twice.
TEST_F(Control, HaltBug)
{
    struct tcase {
        const char* name;
        bool emulate, ime, ima, pending;
        bool quirk;
        uint8_t a;  // after the next 8 clocks
    };
    const tcase cases[] = {
        {"bug", true, false, false, true, true, 2},
        {"emulation off", false, false, false, true, false, 1},
        {"IME set", true, true, false, true, false, 1},
        {"EI just before", true, false, true, true, false, 1},
        {"nothing pending", true, false, false, false, false, 0},
    };
    for (const tcase& t : cases) {
        SetUp();
        load({0x76, 0x3C, 0x00});
        cpu.haltbugemu = t.emulate;
        cpu.IME = t.ime;
        cpu.IMA = t.ima;
        mem[0xFFFF] = 0x01;
        mem[0xFF0F] = t.pending ? 0x01 : 0x00;

        EXPECT_EQ(run(100), 4) << t.name << ": HALT returns at once";
        EXPECT_TRUE(cpu.HALT) << t.name;
        EXPECT_EQ(cpu.cpuquirk, t.quirk) << t.name;
        EXPECT_EQ(cpu.PC, 0x0101) << t.name;

        run(8);
        EXPECT_EQ(cpu.A, t.a) << t.name;
        EXPECT_FALSE(cpu.cpuquirk) << t.name;
    }
}

TEST_F(Control, HaltBugReadsTheOperandFromTheRepeatedByte)
{
    load({0x76, 0x06, 0x04});  // HALT ; LD B,n
    cpu.haltbugemu = true;
    mem[0xFFFF] = mem[0xFF0F] = 0x01;
    run(4);
    run(8);
    // LD B,n fetched twice: once as opcode, once as its own operand.
    EXPECT_EQ(cpu.B, 0x06);
    EXPECT_EQ(cpu.PC, 0x0102);
    EXPECT_EQ(cpu.lastopc, 0x06);
}

TEST_F(Control, EiReturnsAtOnceAndDiCancelsIt)
{
    load({0xFB, 0xF3, 0x00});  // EI ; DI ; NOP
    EXPECT_EQ(run(100), 4);
    EXPECT_TRUE(cpu.IMA);
    EXPECT_FALSE(cpu.IME) << "IME follows in the machine, one instruction later";
    EXPECT_TRUE(cpu.breakout);

    cpu.IME = cpu.IMA;  // as the machine does before the next run
    cpu.HALT = false;
    run(4);
    EXPECT_FALSE(cpu.IME);
    EXPECT_FALSE(cpu.IMA);
    EXPECT_EQ(cpu.PC, 0x0102);
}

TEST_F(Control, DiClearsHalt)
{
    // The machine wakes a halted CPU that has a request pending with IME
    // clear; DI then also drops HALT.
    load({0xF3});
    cpu.HALT = true;
    cpu.IME = cpu.IMA = true;
    mem[0xFFFF] = mem[0xFF0F] = 0x01;
    run(4);
    EXPECT_FALSE(cpu.HALT);
    EXPECT_FALSE(cpu.IME);
}

TEST_F(Control, RetiEnablesInterruptsAndReturns)
{
    load({0xD9});
    cpu.SP = 0xC000;
    mem[0xC000] = 0x34;
    mem[0xC001] = 0x12;
    EXPECT_EQ(run(100), 16);
    EXPECT_EQ(cpu.PC, 0x1234);
    EXPECT_EQ(cpu.SP, 0xC002);
    EXPECT_TRUE(cpu.IME);
    EXPECT_TRUE(cpu.IMA);
    EXPECT_TRUE(cpu.breakout);
}

TEST_F(Control, StopSkipsOneByteWhateverItIs)
{
    for (uint8_t next : {0x00, 0x3C, 0xCB, 0xD3, 0x76}) {
        SetUp();
        load({0x10, next, 0x00});
        EXPECT_EQ(run(8), 8);
        EXPECT_EQ(cpu.PC, 0x0102) << int(next);
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(cpu.HALT);
        EXPECT_EQ(cpu.A, 0);
    }
    // Without a hook STOP still runs.
    SetUp();
    cpu.onstop = nullptr;
    load({0x10, 0x00});
    EXPECT_EQ(run(8), 8);
    EXPECT_EQ(cpu.PC, 0x0102);
}

TEST_F(Control, UndefinedOpcodeStaysPutAndSpendsTheWindow)
{
    for (uint8_t op : {0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD}) {
        SetUp();
        load({0x00, op});
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(run(100), 100);
            EXPECT_EQ(cpu.budget, 0);
            EXPECT_EQ(cpu.PC, 0x0101) << int(op);
            EXPECT_TRUE(cpu.breakout);
            EXPECT_EQ(cpu.lastopc, op);
        }
        EXPECT_EQ(undefineds, 2) << int(op);
    }
    SetUp();
    cpu.onundefined = nullptr;
    load({0xFD});
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(cpu.PC, 0x0100);
}

TEST_F(Control, UndefinedOpcodeHitByTheHaltBugStaysOnItsAddress)
{
    load({0x76, 0xDD});
    cpu.haltbugemu = true;
    mem[0xFFFF] = mem[0xFF0F] = 0x01;
    run(4);
    run(100);
    EXPECT_EQ(cpu.PC, 0x0101);
    EXPECT_EQ(undefineds, 1);
}

}  // namespace
