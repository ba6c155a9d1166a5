// The GBC speed switch: KEY1 and STOP, and what runs faster afterwards.
#include "gbfixture.h"

namespace {

using Speed = tgbtest;

// Woken by the LY=LYC interrupt at line 50 of every frame, the program
// arms KEY1 and executes STOP, then sleeps again.
const tcode switcheveryframe = op::ldh(0x45, 50) + op::ldh(0x41, 0x40) + op::ldh(0xFF, 0x02) +
                               // loop: HALT ; LD A,1 ; LDH (4D),A ; STOP ; XOR A ; LDH (0F),A ; JR loop
                               op::halt + op::ldh(0x4D, 0x01) + tcode{0x10, 0x00} + op::clearif + tcode{0x18, 0xF4};

TEST_F(Speed, StopWithKey1ArmedToggles)
{
    start(switcheveryframe, thw::gbc);
    runframes(1);  // the first switch, in the frame that follows reset
    ASSERT_TRUE(gb->doublespeed);
    EXPECT_EQ(read(0xFF4D), 0xFE) << "double speed, no longer armed";
    EXPECT_EQ(draw.doublespeed, 1);
    EXPECT_EQ(gb->mcycleunits, 1);

    for (int frame = 0; frame < 3; frame++) {
        bool before = gb->doublespeed;
        EXPECT_EQ(gb->runframe(), 35112) << "a frame with a switch in it";
        EXPECT_NE(gb->doublespeed, before);
    }
    EXPECT_FALSE(gb->doublespeed);
    EXPECT_EQ(read(0xFF4D), 0x7E);
    EXPECT_EQ(draw.doublespeed, 0);
    EXPECT_EQ(gb->mcycleunits, 2);
}

// Without KEY1 armed, or outside GBC mode, STOP only takes its 8 clocks.
TEST_F(Speed, StopWithoutSwitch)
{
    struct tcase {
        const char* name;
        thw hw;
        uint8_t key1;
    };
    const tcase cases[] = {
        {"GBC, KEY1 clear", thw::gbc, 0x00},
        {"GBC hardware, DMG program", thw::gbcdmg, 0x01},
        {"DMG", thw::dmg, 0x01},
    };
    for (const tcase& t : cases) {
        // KEY1 ; LD A,0 ; LDH (FF),A (breaks out) ; PUSH AF ; STOP ;
        // LDH (FF),A ; PUSH AF: the probes are 8 + 4 + 6 units apart.
        start(op::ldh(0x4D, t.key1) + op::lda(0) + tcode{0xE0, 0xFF} + op::pushaf + tcode{0x10, 0x00} +
                  tcode{0xE0, 0xFF} + op::pushaf + op::spin,
              t.hw);
        gb->cpu.SP = 0xA100;
        runframes(1);
        ASSERT_EQ(probes.size(), 4u) << t.name;
        EXPECT_EQ(elapsed(probes[1].time, probes[3].time), 8 + 4 + 6) << t.name;
        EXPECT_FALSE(gb->doublespeed) << t.name;
        EXPECT_EQ(gb->cpu.PC, 0x0150 + 14) << t.name << ": STOP skips one byte";
    }
}

// The switch stops the CPU for 2050 machine cycles of the normal clock
// (4100 units) either way, while the LCD goes on.
TEST_F(Speed, SwitchStopsTheCpuWhileTheLcdRuns)
{
    // As above; STOP then takes 8 clocks of the new speed and LDH 12.
    struct tcase {
        const char* name;
        bool fromdouble;
        int32_t units;
    };
    const tcase cases[] = {
        {"to double speed", false, 8 + 2 + 3 + 4100},
        {"to normal speed", true, 4 + 4 + 6 + 4100},
    };
    const tcode probed = op::ldh(0x4D, 0x01) + op::lda(0) + tcode{0xE0, 0xFF} + op::pushaf + tcode{0x10, 0x00} +
                         tcode{0xE0, 0xFF} + op::pushaf + op::spin;
    for (const tcase& t : cases) {
        start((t.fromdouble ? op::ldh(0x4D, 0x01) + tcode{0x10, 0x00} : tcode{}) + probed, thw::gbc);
        gb->cpu.SP = 0xA100;
        runframes(1);
        ASSERT_EQ(probes.size(), 4u) << t.name;
        EXPECT_NE(gb->doublespeed, t.fromdouble) << t.name;
        EXPECT_EQ(elapsed(probes[1].time, probes[3].time), t.units) << t.name;
        int lines = (probes[3].ly - probes[1].ly + 154) % 154;
        EXPECT_GE(lines, t.units / 228) << t.name << ": the LCD went on";
        EXPECT_LE(lines, t.units / 228 + 1) << t.name;
    }
}

// At double speed the CPU gets twice the clocks in the same frame.
TEST_F(Speed, DoubleSpeedRunsTheCpuTwiceAsFast)
{
    const tcode count = tcode{0x03, 0x18, 0xFD};  // loop: INC BC ; JR loop (20 clocks)
    for (bool doublespeed : {false, true}) {
        start((doublespeed ? op::ldh(0x4D, 0x01) + tcode{0x10, 0x00} : tcode{}) + count, thw::gbc);
        runframes(2);
        uint16_t before = gb->cpu.bc();
        gb->runframe();
        int loops = static_cast<uint16_t>(gb->cpu.bc() - before);
        int expected = 35112 * (doublespeed ? 4 : 2) / 20;
        EXPECT_GE(loops, expected - 1) << (doublespeed ? "double speed" : "normal speed");
        EXPECT_LE(loops, expected + 1) << (doublespeed ? "double speed" : "normal speed");
    }
}

}  // namespace
