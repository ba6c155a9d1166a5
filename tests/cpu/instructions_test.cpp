#include "cpubus.h"

namespace {

using Instructions = CpuTest;

// Each instruction runs on memory filled with EI, which returns at once
// wherever the instruction leaves PC; the clocks are those consumed minus the
// EI's 4, and PC - 1 is where the instruction went.
TEST_F(Instructions, ClockCountsAndDestinations)
{
    struct tcase {
        const char* name;
        std::initializer_list<uint8_t> code;
        int z, c;
        int clocks;
        uint16_t next;
    };
    const tcase cases[] = {
        {"NOP", {0x00}, 0, 0, 4, 0x0101},
        {"LD B,C", {0x41}, 0, 0, 4, 0x0101},
        {"LD B,n", {0x06, 0x12}, 0, 0, 8, 0x0102},
        {"LD BC,nn", {0x01, 0x34, 0x12}, 0, 0, 12, 0x0103},
        {"LD A,(HL)", {0x7E}, 0, 0, 8, 0x0101},
        {"LD (HL),B", {0x70}, 0, 0, 8, 0x0101},
        {"LD (HL),n", {0x36, 0x12}, 0, 0, 12, 0x0102},
        {"LD (HL+),A", {0x22}, 0, 0, 8, 0x0101},
        {"LD A,(DE)", {0x1A}, 0, 0, 8, 0x0101},
        {"LD (nn),A", {0xEA, 0x00, 0xC1}, 0, 0, 16, 0x0103},
        {"LD A,(nn)", {0xFA, 0x00, 0xC1}, 0, 0, 16, 0x0103},
        {"LDH (n),A", {0xE0, 0x80}, 0, 0, 12, 0x0102},
        {"LDH A,(n)", {0xF0, 0x80}, 0, 0, 12, 0x0102},
        {"LD (C),A", {0xE2}, 0, 0, 8, 0x0101},
        {"LD A,(C)", {0xF2}, 0, 0, 8, 0x0101},
        {"LD (nn),SP", {0x08, 0x00, 0xC1}, 0, 0, 20, 0x0103},
        {"INC B", {0x04}, 0, 0, 4, 0x0101},
        {"INC (HL)", {0x34}, 0, 0, 12, 0x0101},
        {"DEC (HL)", {0x35}, 0, 0, 12, 0x0101},
        {"INC BC", {0x03}, 0, 0, 8, 0x0101},
        {"DEC SP", {0x3B}, 0, 0, 8, 0x0101},
        {"ADD HL,DE", {0x19}, 0, 0, 8, 0x0101},
        {"ADD A,C", {0x81}, 0, 0, 4, 0x0101},
        {"SBC A,(HL)", {0x9E}, 0, 0, 8, 0x0101},
        {"CP n", {0xFE, 0x12}, 0, 0, 8, 0x0102},
        {"RLCA", {0x07}, 0, 0, 4, 0x0101},
        {"DAA", {0x27}, 0, 0, 4, 0x0101},
        {"CPL", {0x2F}, 0, 0, 4, 0x0101},
        {"SCF", {0x37}, 0, 0, 4, 0x0101},
        {"CCF", {0x3F}, 0, 0, 4, 0x0101},
        {"DI", {0xF3}, 0, 0, 4, 0x0101},
        {"STOP", {0x10, 0xFB}, 0, 0, 8, 0x0102},
        {"JR e", {0x18, 0x05}, 0, 0, 12, 0x0107},
        {"JR e backwards", {0x18, 0xF0}, 0, 0, 12, 0x00F2},
        {"JR NZ taken", {0x20, 0x05}, 0, 0, 12, 0x0107},
        {"JR NZ not taken", {0x20, 0x05}, 1, 0, 8, 0x0102},
        {"JR Z taken", {0x28, 0x05}, 1, 0, 12, 0x0107},
        {"JR NC not taken", {0x30, 0x05}, 0, 1, 8, 0x0102},
        {"JR C taken", {0x38, 0x05}, 0, 1, 12, 0x0107},
        {"JP nn", {0xC3, 0x00, 0xC1}, 0, 0, 16, 0xC100},
        {"JP Z taken", {0xCA, 0x00, 0xC1}, 1, 0, 16, 0xC100},
        {"JP Z not taken", {0xCA, 0x00, 0xC1}, 0, 0, 12, 0x0103},
        {"JP NC taken", {0xD2, 0x00, 0xC1}, 0, 0, 16, 0xC100},
        {"JP (HL)", {0xE9}, 0, 0, 4, 0xC000},
        {"CALL nn", {0xCD, 0x00, 0xC1}, 0, 0, 24, 0xC100},
        {"CALL NZ taken", {0xC4, 0x00, 0xC1}, 0, 0, 24, 0xC100},
        {"CALL NZ not taken", {0xC4, 0x00, 0xC1}, 1, 0, 12, 0x0103},
        {"CALL C not taken", {0xDC, 0x00, 0xC1}, 0, 0, 12, 0x0103},
        {"RET", {0xC9}, 0, 0, 16, 0xFBFB},
        {"RET Z taken", {0xC8}, 1, 0, 20, 0xFBFB},
        {"RET Z not taken", {0xC8}, 0, 0, 8, 0x0101},
        {"RET NC taken", {0xD0}, 0, 0, 20, 0xFBFB},
        {"RST 38", {0xFF}, 0, 0, 16, 0x0038},
        {"RST 08", {0xCF}, 0, 0, 16, 0x0008},
        {"PUSH BC", {0xC5}, 0, 0, 16, 0x0101},
        {"POP BC", {0xC1}, 0, 0, 12, 0x0101},
        {"ADD SP,e", {0xE8, 0x01}, 0, 0, 16, 0x0102},
        {"LD HL,SP+e", {0xF8, 0x01}, 0, 0, 12, 0x0102},
        {"LD SP,HL", {0xF9}, 0, 0, 8, 0x0101},
        {"RLC B", {0xCB, 0x00}, 0, 0, 8, 0x0102},
        {"BIT 0,B", {0xCB, 0x40}, 0, 0, 8, 0x0102},
        {"RLC (HL)", {0xCB, 0x06}, 0, 0, 16, 0x0102},
        {"BIT 0,(HL)", {0xCB, 0x46}, 0, 0, 12, 0x0102},
        {"SET 0,(HL)", {0xCB, 0xC6}, 0, 0, 16, 0x0102},
    };
    for (const tcase& t : cases) {
        SetUp();
        mem.fill(0xFB);
        load(t.code);
        cpu.sethl(0xC000);
        cpu.setde(0xC000);
        cpu.zf = t.z;
        cpu.cf = t.c;
        const int32_t clocks = run(1000) - 4;
        EXPECT_EQ(cpu.lastopc, 0xFB) << t.name;
        EXPECT_EQ(clocks, t.clocks) << t.name;
        EXPECT_EQ(cpu.PC - 1, t.next) << t.name;
    }
}

TEST_F(Instructions, RunsUntilTheBudgetIsSpentAndMayOvershoot)
{
    // Ten NOPs then INC BC over and over.
    for (int i = 0; i < 10; i++)
        mem[0x0100 + i] = 0x00;
    for (int i = 10; i < 40; i++)
        mem[0x0100 + i] = 0x03;
    EXPECT_EQ(run(42), 48);  // 40 in NOPs, then one INC BC of 8
    EXPECT_EQ(cpu.budget, -6);
    EXPECT_EQ(cpu.bc(), 1);
}

TEST_F(Instructions, PushAtStackZeroWrapsAndWritesLowByteFirst)
{
    load({0xC5, 0xD1});  // PUSH BC ; POP DE
    cpu.SP = 0x0000;
    cpu.setbc(0x1234);
    run(16);
    EXPECT_EQ(cpu.SP, 0xFFFE);
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'w', 0xFFFE, 0x34, 16}, {'w', 0xFFFF, 0x12, 16}}));

    log.clear();
    run(12);
    EXPECT_EQ(cpu.SP, 0x0000);
    EXPECT_EQ(cpu.de(), 0x1234);
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'r', 0xFFFE, 0x34, 12}, {'r', 0xFFFF, 0x12, 12}}));
}

TEST_F(Instructions, PushAfPacksFlagsAndPopAfUnpacksThem)
{
    load({0xF5, 0xF1});  // PUSH AF ; POP AF
    cpu.A = 0x42;
    cpu.F = 0x0F;  // stale: the flag bytes are what counts
    setflags(1, 0, 1, 0);
    run(16);
    EXPECT_EQ(mem[0xCFFE], 0xA0);
    EXPECT_EQ(mem[0xCFFF], 0x42);

    mem[0xCFFE] = 0x5F;  // the low nibble of F does not exist
    run(12);
    EXPECT_EQ(cpu.F, 0x50);
    EXPECT_EQ(cpu.A, 0x42);
    EXPECT_EQ(cpu.zf, 0);
    EXPECT_EQ(cpu.nf, 1);
    EXPECT_EQ(cpu.hf, 0);
    EXPECT_EQ(cpu.cf, 1);
}

TEST_F(Instructions, PackAndUnpackFlags)
{
    setflags(1, 0, 0, 1);
    packflags(cpu);
    EXPECT_EQ(cpu.F, 0x90);
    cpu.F = 0x6F;
    unpackflags(cpu);
    EXPECT_EQ(cpu.zf, 0);
    EXPECT_EQ(cpu.nf, 1);
    EXPECT_EQ(cpu.hf, 1);
    EXPECT_EQ(cpu.cf, 0);
}

TEST_F(Instructions, AddHlTakesHalfCarryFromBit11AndCarryFromBit15)
{
    struct tcase {
        uint16_t hl, bc, sum;
        int h, c;
    };
    const tcase cases[] = {
        {0x0FFF, 0x0001, 0x1000, 1, 0},
        {0x00FF, 0x0001, 0x0100, 0, 0},  // a carry out of bit 7 is not H
        {0x8000, 0x8000, 0x0000, 0, 1},
        {0xFFFF, 0x0001, 0x0000, 1, 1},
    };
    for (const tcase& t : cases) {
        for (int z : {0, 1}) {
            SetUp();
            load({0x09});
            cpu.sethl(t.hl);
            cpu.setbc(t.bc);
            setflags(z, 1, 0, 0);
            run(8);
            EXPECT_EQ(cpu.hl(), t.sum);
            EXPECT_EQ(cpu.zf, z) << "Z is kept";
            EXPECT_EQ(cpu.nf, 0);
            EXPECT_EQ(cpu.hf, t.h) << std::hex << t.hl << "+" << t.bc;
            EXPECT_EQ(cpu.cf, t.c) << std::hex << t.hl << "+" << t.bc;
        }
    }
}

// ADD SP,e and LD HL,SP+e: H and C from the unsigned low-byte addition, even
// for negative offsets; Z and N cleared.
TEST_F(Instructions, StackOffsetFlagsComeFromTheLowByte)
{
    struct tcase {
        uint16_t sp;
        uint8_t e;
        uint16_t result;
        int h, c;
    };
    const tcase cases[] = {
        {0x00FF, 0x01, 0x0100, 1, 1},
        {0x000F, 0x01, 0x0010, 1, 0},
        {0x00F0, 0x10, 0x0100, 0, 1},
        {0x0000, 0xFF, 0xFFFF, 0, 0},
        {0x0001, 0xFF, 0x0000, 1, 1},
        {0xD000, 0x80, 0xCF80, 0, 0},
    };
    for (const tcase& t : cases) {
        for (uint8_t op : {0xE8, 0xF8}) {
            SetUp();
            load({op, t.e});
            cpu.SP = t.sp;
            setflags(1, 1, 0, 0);
            run(1);
            const uint16_t result = op == 0xE8 ? cpu.SP : cpu.hl();
            EXPECT_EQ(result, t.result);
            if (op == 0xF8) {
                EXPECT_EQ(cpu.SP, t.sp);
            }
            EXPECT_EQ(cpu.zf, 0);
            EXPECT_EQ(cpu.nf, 0);
            EXPECT_EQ(cpu.hf, t.h) << std::hex << t.sp << "+" << int(t.e);
            EXPECT_EQ(cpu.cf, t.c) << std::hex << t.sp << "+" << int(t.e);
        }
    }
}

// Checks all eight accumulator operations on every operand pair against a
// plain reference that finds half carries from the sum's bit 4.
TEST_F(Instructions, AccumulatorArithmeticMatchesReference)
{
    for (int op = 0; op < 8; op++) {
        int mismatches = 0;
        for (int a = 0; a < 256; a++) {
            for (int v = 0; v < 256; v++) {
                for (int carryin : {0, 1}) {
                    int r;
                    bool h = false, c = false;
                    const int cin = (op == 1 || op == 3) ? carryin : 0;
                    switch (op) {
                    case 0:
                    case 1:
                        r = a + v + cin;
                        h = (a ^ v ^ r) & 0x10;
                        c = r > 0xFF;
                        break;
                    case 2:
                    case 3:
                    case 7:
                        r = a - v - cin;
                        h = (a ^ v ^ r) & 0x10;
                        c = r < 0;
                        break;
                    case 4: r = a & v; h = true; break;
                    case 5: r = a ^ v; break;
                    default: r = a | v; break;
                    }
                    const uint8_t result = op == 7 ? a : r & 0xFF;
                    const bool z = (r & 0xFF) == 0;
                    const bool n = op == 2 || op == 3 || op == 7;

                    cpu.PC = 0x0100;
                    mem[0x0100] = static_cast<uint8_t>(0xC6 + op * 8);
                    mem[0x0101] = static_cast<uint8_t>(v);
                    cpu.A = static_cast<uint8_t>(a);
                    setflags(0, 0, 0, carryin);
                    run(1);
                    if (cpu.A != result || cpu.zf != z || cpu.nf != n || cpu.hf != h ||
                        cpu.cf != c) {
                        if (mismatches++ < 5)
                            ADD_FAILURE() << "op " << op << " a " << a << " v " << v << " c "
                                          << carryin << ": A " << int(cpu.A) << " z"
                                          << int(cpu.zf) << " n" << int(cpu.nf) << " h"
                                          << int(cpu.hf) << " c" << int(cpu.cf);
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "op " << op;
    }
}

TEST_F(Instructions, IncAndDecRegisterKeepCarry)
{
    struct tcase {
        uint8_t op, before, after;
        int z, n, h;
    };
    const tcase cases[] = {
        {0x04, 0x0F, 0x10, 0, 0, 1},  // INC B
        {0x04, 0xFF, 0x00, 1, 0, 1},
        {0x04, 0x41, 0x42, 0, 0, 0},
        {0x05, 0x10, 0x0F, 0, 1, 1},  // DEC B
        {0x05, 0x01, 0x00, 1, 1, 0},
        {0x05, 0x00, 0xFF, 0, 1, 1},
    };
    for (const tcase& t : cases) {
        for (int carry : {0, 1}) {
            SetUp();
            load({t.op});
            cpu.B = t.before;
            setflags(0, 0, 0, carry);
            run(1);
            EXPECT_EQ(cpu.B, t.after);
            EXPECT_EQ(cpu.zf, t.z);
            EXPECT_EQ(cpu.nf, t.n);
            EXPECT_EQ(cpu.hf, t.h);
            EXPECT_EQ(cpu.cf, carry);
        }
    }
}

// Rotates, shifts and bit operations, on B through CB and on A directly.
TEST_F(Instructions, RotatesShiftsAndBitOperations)
{
    struct tcase {
        const char* name;
        std::initializer_list<uint8_t> code;
        bool ona;  // operand in A rather than B
        uint8_t before;
        int carryin;
        uint8_t after;
        int z, h, c;
    };
    const tcase cases[] = {
        {"RLCA clears Z", {0x07}, true, 0x00, 1, 0x00, 0, 0, 0},
        {"RLCA", {0x07}, true, 0x85, 0, 0x0B, 0, 0, 1},
        {"RRCA", {0x0F}, true, 0x01, 0, 0x80, 0, 0, 1},
        {"RLA through carry", {0x17}, true, 0x80, 0, 0x00, 0, 0, 1},
        {"RRA through carry", {0x1F}, true, 0x00, 1, 0x80, 0, 0, 0},
        {"RLC B sets Z", {0xCB, 0x00}, false, 0x00, 1, 0x00, 1, 0, 0},
        {"RRC B", {0xCB, 0x08}, false, 0x01, 0, 0x80, 0, 0, 1},
        {"RL B", {0xCB, 0x10}, false, 0x80, 0, 0x00, 1, 0, 1},
        {"RR B", {0xCB, 0x18}, false, 0x02, 1, 0x81, 0, 0, 0},
        {"SLA B", {0xCB, 0x20}, false, 0xC1, 1, 0x82, 0, 0, 1},
        {"SRA B keeps bit 7", {0xCB, 0x28}, false, 0x81, 0, 0xC0, 0, 0, 1},
        {"SWAP B clears C", {0xCB, 0x30}, false, 0xA5, 1, 0x5A, 0, 0, 0},
        {"SRL B", {0xCB, 0x38}, false, 0x81, 0, 0x40, 0, 0, 1},
        {"SRL A", {0xCB, 0x3F}, true, 0x01, 0, 0x00, 1, 0, 1},
        {"BIT 7,B set keeps C", {0xCB, 0x78}, false, 0x80, 1, 0x80, 0, 1, 1},
        {"BIT 0,B clear", {0xCB, 0x40}, false, 0xFE, 0, 0xFE, 1, 1, 0},
        {"RES 7,B", {0xCB, 0xB8}, false, 0xFF, 1, 0x7F, 1, 1, 1},
        {"SET 0,A", {0xCB, 0xC7}, true, 0x00, 1, 0x01, 1, 1, 1},
    };
    for (const tcase& t : cases) {
        SetUp();
        load(t.code);
        (t.ona ? cpu.A : cpu.B) = t.before;
        setflags(1, 1, 1, t.carryin);  // RES/SET must leave these alone
        run(1);
        EXPECT_EQ(t.ona ? cpu.A : cpu.B, t.after) << t.name;
        EXPECT_EQ(cpu.zf, t.z) << t.name;
        EXPECT_EQ(cpu.hf, t.h) << t.name;
        EXPECT_EQ(cpu.cf, t.c) << t.name;
        const bool keepsn = t.code.size() == 2 && *(t.code.begin() + 1) >= 0x80;
        EXPECT_EQ(cpu.nf, keepsn ? 1 : 0) << t.name;
    }
}

TEST_F(Instructions, ComplementAndCarryFlagInstructions)
{
    load({0x2F, 0x37, 0x3F, 0x3F});  // CPL ; SCF ; CCF ; CCF
    cpu.A = 0x35;
    setflags(1, 0, 0, 0);
    run(1);
    EXPECT_EQ(cpu.A, 0xCA);
    EXPECT_EQ(cpu.nf, 1);
    EXPECT_EQ(cpu.hf, 1);
    run(1);
    EXPECT_EQ(cpu.cf, 1);
    EXPECT_EQ(cpu.nf, 0);
    EXPECT_EQ(cpu.hf, 0);
    run(1);
    EXPECT_EQ(cpu.cf, 0);
    run(1);
    EXPECT_EQ(cpu.cf, 1);
    EXPECT_EQ(cpu.zf, 1);
}

TEST_F(Instructions, DaaAfterSubtractingPastZeroKeepsCarry)
{
    load({0xD6, 0x20, 0x27});  // SUB 0x20 ; DAA
    cpu.A = 0x10;
    run(1);
    EXPECT_EQ(cpu.A, 0xF0);
    EXPECT_EQ(cpu.cf, 1);
    run(1);
    EXPECT_EQ(cpu.A, 0x90);
    EXPECT_EQ(cpu.cf, 1);
    EXPECT_EQ(cpu.nf, 1);
    EXPECT_EQ(cpu.F, 0x50);
}

TEST_F(Instructions, DaaCorners)
{
    struct tcase {
        uint8_t a;
        int n, h, c;
        uint8_t result;
        int z, carryout;
    };
    const tcase cases[] = {
        {0x9A, 0, 0, 0, 0x00, 1, 1},
        {0x99, 0, 0, 0, 0x99, 0, 0},
        {0x0A, 0, 0, 0, 0x10, 0, 0},
        {0x00, 0, 0, 0, 0x00, 1, 0},
        {0x00, 1, 1, 0, 0xFA, 0, 0},  // no borrow out without a carry
        {0x00, 1, 1, 1, 0x9A, 0, 1},
        {0x66, 1, 1, 0, 0x60, 0, 0},
    };
    for (const tcase& t : cases) {
        SetUp();
        load({0x27});
        cpu.A = t.a;
        setflags(0, t.n, t.h, t.c);
        run(1);
        EXPECT_EQ(cpu.A, t.result) << std::hex << int(t.a);
        EXPECT_EQ(cpu.zf, t.z) << std::hex << int(t.a);
        EXPECT_EQ(cpu.nf, t.n);
        EXPECT_EQ(cpu.hf, 0);
        EXPECT_EQ(cpu.cf, t.carryout) << std::hex << int(t.a);
    }
}

// Adding or subtracting two BCD numbers and adjusting gives the BCD result.
TEST_F(Instructions, DaaCorrectsEveryBcdSumAndDifference)
{
    auto bcd = [](int v) { return static_cast<uint8_t>(v / 10 * 16 + v % 10); };
    for (int a = 0; a < 100; a++) {
        for (int b = 0; b < 100; b++) {
            for (uint8_t op : {0xC6, 0xD6}) {
                cpu.PC = 0x0100;
                load({op, bcd(b), 0x27});
                cpu.A = bcd(a);
                run(1);
                run(1);
                const int expect = op == 0xC6 ? (a + b) % 100 : (a - b + 100) % 100;
                const int carry = op == 0xC6 ? a + b > 99 : a < b;
                ASSERT_EQ(cpu.A, bcd(expect)) << a << (op == 0xC6 ? "+" : "-") << b;
                ASSERT_EQ(cpu.cf, carry) << a << (op == 0xC6 ? "+" : "-") << b;
                ASSERT_EQ(cpu.zf, expect == 0);
            }
        }
    }
}

TEST_F(Instructions, LoadStackPointerToMemoryWritesLowByteFirst)
{
    load({0x08, 0xFF, 0xC0});  // LD (0xC0FF),SP
    cpu.SP = 0xBEEF;
    run(1);
    EXPECT_EQ(log, (std::vector<tbusaccess>{{'w', 0xC0FF, 0xEF, 1}, {'w', 0xC100, 0xBE, 1}}));
}

TEST_F(Instructions, CallAndReturn)
{
    load({0xCD, 0x00, 0x02});  // CALL 0x0200
    mem[0x0200] = 0xC9;        // RET
    run(24);
    EXPECT_EQ(cpu.PC, 0x0200);
    EXPECT_EQ(cpu.SP, 0xCFFE);
    EXPECT_EQ(mem[0xCFFE], 0x03);
    EXPECT_EQ(mem[0xCFFF], 0x01);
    run(16);
    EXPECT_EQ(cpu.PC, 0x0103);
    EXPECT_EQ(cpu.SP, 0xD000);
}

TEST_F(Instructions, FetchesGoThroughAPageCallbackWhenThePageHasNoData)
{
    // Page 0xF is served by a callback that returns LD A,n ; 0x77.
    pages[0xF].data = nullptr;
    pages[0xF].obj = this;
    pages[0xF].readcb = [](void*, uint16_t address) -> uint8_t {
        return address == 0xFF80 ? 0x3E : 0x77;
    };
    cpu.PC = 0xFF80;
    run(1);
    EXPECT_EQ(cpu.A, 0x77);
    EXPECT_EQ(cpu.PC, 0xFF82);
    EXPECT_TRUE(log.empty());
}

}  // namespace
