// The serial port: transfer durations by clock and speed, what is shifted
// in without a partner, the external clock and cancelling.
#include "gbfixture.h"

namespace {

using Serial = tgbtest;

const tcode tofast = op::ldh(0x4D, 0x01) + tcode{0x10, 0x00};

// SB = 0x5A, start with SC = sc, probe (the write breaks out, so the probe
// starts a CPU run: its time is when the start instruction ended), sleep
// until the serial interrupt, probe again.
tcode transfer(uint8_t sc)
{
    return op::ldh(0x01, 0x5A) + op::ldh(0x02, sc) + op::pushaf + op::halt + op::pushaf + op::spin;
}

TEST_F(Serial, InternalClockDuration)
{
    struct tcase {
        const char* name;
        thw hw;
        bool doublespeed;
        uint8_t sc;
        int32_t tick;   // units between serial clock ticks
        int32_t ticks;  // ticks for 8 bits (the normal clock shifts on every second)
        bool fast;      // what the cable is told
    };
    const tcase cases[] = {
        {"DMG", thw::dmg, false, 0x81, 128, 16, false},
        {"DMG ignores the fast bit", thw::dmg, false, 0x83, 128, 16, false},
        {"GBC", thw::gbc, false, 0x81, 128, 16, false},
        {"GBC fast", thw::gbc, false, 0x83, 8, 8, true},
        {"GBC double speed", thw::gbc, true, 0x81, 64, 16, false},
        {"GBC fast, double speed", thw::gbc, true, 0x83, 4, 8, true},
        {"GBC hardware, DMG program", thw::gbcdmg, false, 0x83, 128, 16, false},
    };
    for (const tcase& t : cases) {
        start((t.doublespeed ? tofast : tcode{}) + transfer(t.sc), t.hw);
        gb->cpu.SP = 0xA100;
        write(0xFFFF, 0x08);
        write(0xFF0F, 0x00);
        runframes(2);
        ASSERT_EQ(probes.size(), 4u) << t.name;
        int32_t took = elapsed(probes[1].time, probes[3].time);
        // 2048 units at normal speed, 64 with the fast clock. The clock runs
        // from the divider, so the first tick comes up to one tick after the
        // start (a few units before it when the starting instruction ran
        // past a tick).
        EXPECT_LE(took, t.ticks * t.tick) << t.name;
        EXPECT_GE(took, (t.ticks - 1) * t.tick - 6) << t.name;
        EXPECT_EQ(read(0xFF01), 0xFF) << t.name << ": ones shifted in without a partner";
        EXPECT_EQ(read(0xFF02) & 0x80, 0) << t.name;
        EXPECT_EQ(read(0xFF0F) & 0x08, 0x08) << t.name;
        ASSERT_EQ(link.starts.size(), 1u) << t.name;
        EXPECT_EQ(link.starts[0], (std::vector<int>{0x5A, 1, t.fast ? 1 : 0})) << t.name;
        EXPECT_EQ(link.outgoingdata, 0x5A) << t.name;
    }
}

TEST_F(Serial, BitsComeFromTheCable)
{
    start(transfer(0x81), thw::dmg);
    link.bit = 0;
    runframes(1);
    EXPECT_EQ(read(0xFF01), 0x00);
    EXPECT_EQ(read(0xFF02), 0x7F);
}

// An external-clock transfer moves only when the cable has data: with no
// partner it never completes, and the cable gets idle ticks meanwhile.
TEST_F(Serial, ExternalClock)
{
    start(op::ldh(0x01, 0x5A) + op::ldh(0x02, 0x80) + op::haltspin, thw::dmg);
    write(0xFFFF, 0x08);
    runframes(3);
    EXPECT_EQ(read(0xFF02), 0xFE) << "still waiting";
    EXPECT_EQ(read(0xFF01), 0x5A);
    EXPECT_EQ(read(0xFF0F) & 0x08, 0);
    EXPECT_EQ(link.starts, (std::vector<std::vector<int>>{{0x5A, 0, 0}}));

    // A cable with a bit time and data: one bit per tick.
    start(op::ldh(0x01, 0x5A) + op::ldh(0x02, 0x80) + op::haltspin, thw::dmg);
    link.bitunits = 64;
    link.arrived = true;
    link.bit = 0;
    write(0xFFFF, 0x08);
    runframes(1);
    EXPECT_EQ(read(0xFF01), 0x00);
    EXPECT_EQ(read(0xFF02), 0x7E);
    EXPECT_EQ(read(0xFF0F) & 0x08, 0x08);

    // Data that has not arrived: idle ticks at the cable's bit time.
    start(op::haltspin, thw::dmg);
    link.bitunits = 128;
    gb->timerinvalidate();  // as the cable does when its bit time changes
    runframes(1);
    link.idleticks = 0;
    runframes(1);
    EXPECT_GE(link.idleticks, 35112 / 128 - 1);
    EXPECT_LE(link.idleticks, 35112 / 128 + 1);
}

TEST_F(Serial, CancelStopsTheTransfer)
{
    // Start, then SC = 0 at once.
    start(op::ldh(0x01, 0x5A) + op::ldh(0x02, 0x81) + op::ldh(0x02, 0x00) + op::haltspin, thw::dmg);
    write(0xFFFF, 0x08);
    runframes(2);
    EXPECT_EQ(read(0xFF02), 0x7E);
    EXPECT_EQ(read(0xFF0F) & 0x08, 0);
    EXPECT_EQ(link.cancels, 1);
    EXPECT_EQ(read(0xFF01), 0x5A);
    EXPECT_EQ(link.starts.size(), 1u);
}

}  // namespace
