#include <gtest/gtest.h>

#include <algorithm>

#include "sound/gbsound.h"

namespace {

constexpr int NR10 = 0x10, NR52 = 0x26;

// Register offsets of NRx1, NRx2 and NRx4 per channel.
constexpr int nrx1[4] = {0x11, 0x16, 0x1B, 0x20};
constexpr int nrx2[4] = {0x12, 0x17, 0x1C, 0x21};
constexpr int nrx4[4] = {0x14, 0x19, 0x1E, 0x23};

class framesequencertest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.gbchw = true;
        s.reset();
        s.writereg(0x1A, 0x80);  // wave DAC on
    }
    bool on(int channel) { return s.readreg(NR52) & (1 << channel); }
    // Runs ticks of the machine's 256 Hz clock, continuing the step count.
    // The hardware sequencer makes two steps per tick, length on the even
    // ones: the odd one half a tick after a tick, or at the latest with the
    // next tick, which is all these tests need.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            s.framestep(step++);
    }
    // Lets emulated time pass, as the machine does between accesses.
    void wait(int32_t units) { s.pendingunits += units; }
    void start(int channel, uint8_t envelope, uint8_t control)
    {
        s.writereg(nrx2[channel], envelope);
        s.writereg(nrx4[channel], control);
    }

    tgbsound s;
    int32_t step = 0;
};

TEST_F(framesequencertest, LengthCounterStopsTheChannel)
{
    struct lengthcase {
        int channel;
        uint8_t nrx1;
        int ticks;
    };
    const lengthcase cases[] = {
        {0, 0x3F, 1}, {0, 0x00, 64}, {1, 0xBE, 2}, {2, 0xFF, 1}, {2, 0x00, 256}, {3, 0x3C, 4},
    };
    for (const lengthcase& c : cases) {
        SetUp();
        s.writereg(nrx1[c.channel], c.nrx1);
        start(c.channel, 0xF0, 0xC0);
        ASSERT_TRUE(on(c.channel));
        tick(c.ticks - 1);
        EXPECT_TRUE(on(c.channel)) << "channel " << c.channel + 1 << " length " << int(c.nrx1);
        tick();
        EXPECT_FALSE(on(c.channel)) << "channel " << c.channel + 1 << " length " << int(c.nrx1);
    }
}

// Just after a length clock the next step leaves the length alone: a
// trigger there reloads an expired counter one short of its maximum.
TEST_F(framesequencertest, ExpiredLengthReloadsItsMaximumOnTrigger)
{
    for (int channel : {0, 2}) {
        for (bool secondhalf : {false, true}) {
            SetUp();
            int max = soundlengthmax[channel];
            s.writereg(nrx1[channel], channel == 2 ? 0xFF : 0x3F);
            start(channel, 0xF0, 0xC0);
            tick();
            ASSERT_FALSE(on(channel));
            EXPECT_EQ(s.chan[channel].nrx1 & (max - 1), 0) << "the length bits are used up";
            if (secondhalf)
                wait(4096);
            s.writereg(nrx4[channel], 0xC0);
            EXPECT_EQ(s.chan[channel].length, secondhalf ? max : max - 1) << "channel " << channel + 1;
            tick(s.chan[channel].length - 1);
            EXPECT_TRUE(on(channel));
            tick();
            EXPECT_FALSE(on(channel));
        }
    }
}

// Enabling length in the half whose step does not clock it clocks it at
// once; a counter that this empties stops the channel unless it is
// triggered in the same write.
TEST_F(framesequencertest, EnablingLengthInTheFirstHalfClocksIt)
{
    struct enablecase {
        int32_t after;  // units after the last tick
        uint8_t before, written;
        int32_t length;
        bool on;
    };
    const enablecase cases[] = {
        {0, 0x00, 0x40, 9, true},      // first half: one clock
        {4095, 0x00, 0x40, 9, true},
        {4096, 0x00, 0x40, 10, true},  // second half: none
        {0, 0x40, 0x40, 10, true},     // length was already on
        {0, 0x00, 0x00, 10, true},     // stays off
    };
    for (const enablecase& c : cases) {
        SetUp();
        start(1, 0xF0, 0x80 | c.before);
        tick();
        wait(c.after);
        s.writereg(nrx1[1], 64 - 10);
        s.writereg(nrx4[1], c.written);
        EXPECT_EQ(s.chan[1].length, c.length) << "after " << c.after << " " << int(c.before) << "->" << int(c.written);
        EXPECT_EQ(on(1), c.on);
    }

    s.writereg(nrx1[1], 63);
    start(1, 0xF0, 0x80);
    s.writereg(nrx4[1], 0x40);
    EXPECT_FALSE(on(1)) << "the extra clock used the length up";
    s.writereg(nrx4[1], 0x00);
    s.writereg(nrx1[1], 63);
    s.writereg(nrx4[1], 0xC0);
    EXPECT_TRUE(on(1)) << "the trigger reloads it";
    EXPECT_EQ(s.chan[1].length, 63);
}

// Power on starts the sequence at step 0, which falls on the next half
// tick: the length clocks move to the middle between ticks when power
// returns in the first half.
TEST_F(framesequencertest, PowerOnRestartsTheSequenceAtStepZero)
{
    struct powercase {
        int32_t poweron;  // units after a tick
        bool offinthemiddle;
    };
    for (powercase c : {powercase{1000, true}, powercase{4095, true}, powercase{4096, false}, powercase{6000, false}}) {
        SetUp();
        tick();
        wait(c.poweron);
        s.writereg(NR52, 0x00);
        s.writereg(NR52, 0x80);
        s.writereg(nrx1[1], 63);
        start(1, 0xF0, 0xC0);
        wait(std::max(4096 - c.poweron, 0) + 1);
        EXPECT_EQ(on(1), !c.offinthemiddle) << "power on " << c.poweron;
        wait(8192 - std::max(c.poweron, 4096) - 1);
        tick();
        EXPECT_FALSE(on(1)) << "power on " << c.poweron;
    }
}

TEST_F(framesequencertest, LengthCountsOnlyWhenEnabled)
{
    s.writereg(nrx1[1], 0x3F);
    start(1, 0xF0, 0x80);
    tick(300);
    EXPECT_TRUE(on(1));
    s.writereg(nrx4[1], 0x40);  // enabling it later counts the rest
    tick();
    EXPECT_FALSE(on(1));
}

// The envelope runs on the sequencer's last step: the fifth tick after
// power on, then every fourth.
TEST_F(framesequencertest, EnvelopeStepsTheVolume)
{
    struct envcase {
        uint8_t nrx2;
        int clocks;
        int32_t volume;
        bool done;
    };
    const envcase cases[] = {
        {0xF1, 1, 14, false}, {0xF1, 15, 0, true},  {0xF1, 20, 0, true},  {0x09, 3, 3, false},
        {0xE9, 5, 15, true},  {0x83, 2, 8, false},  {0x83, 3, 7, false},  {0x80, 10, 8, false},
    };
    for (int channel : {0, 1, 3}) {
        for (const envcase& c : cases) {
            SetUp();
            start(channel, c.nrx2, 0x80);
            tick(4 * c.clocks + 1);
            EXPECT_EQ(s.chan[channel].volume, c.volume) << "channel " << channel + 1 << " nrx2 " << int(c.nrx2);
            EXPECT_EQ(s.chan[channel].envdone != 0, c.done) << "channel " << channel + 1 << " nrx2 " << int(c.nrx2);
        }
    }
}

// Where the sequence stands counts, not the machine's step number.
TEST_F(framesequencertest, EnvelopeFollowsTheSequenceNotTheTickNumber)
{
    start(0, 0xF1, 0x80);
    for (int32_t n : {4, 8, 12, 16})
        s.framestep(n);
    EXPECT_EQ(s.chan[0].volume, 15);
    s.framestep(17);
    EXPECT_EQ(s.chan[0].volume, 14);
}

TEST_F(framesequencertest, SweepChangesTheFrequencyOrStopsChannelOne)
{
    struct sweepcase {
        uint8_t nr10;
        int32_t freq;
        int clocks;
        bool on;
        int32_t newfreq;
    };
    const sweepcase cases[] = {
        {0x11, 0x100, 1, true, 0x180},   // up, shift 1
        {0x11, 0x100, 2, true, 0x240},
        {0x12, 0x400, 1, true, 0x500},   // shift 2
        {0x19, 0x100, 1, true, 0x080},   // down
        {0x19, 0x7FF, 1, true, 0x400},   // down never overflows
        {0x11, 0x500, 1, false, 0x780},  // written back, then the check overflows
        {0x11, 0x600, 1, false, 0x600},  // overflows at the trigger
        {0x10, 0x400, 1, false, 0x400},  // shift 0: checked, never written
        {0x10, 0x100, 3, true, 0x100},
        {0x18, 0x400, 3, true, 0x400},
        {0x21, 0x100, 1, true, 0x100},   // period 2: every other clock
        {0x21, 0x100, 2, true, 0x180},
        {0x01, 0x100, 4, true, 0x100},   // period 0: off
    };
    for (const sweepcase& c : cases) {
        SetUp();
        s.writereg(NR10, c.nr10);
        s.writereg(0x13, c.freq & 0xFF);
        start(0, 0xF0, 0x80 | (c.freq >> 8));
        tick(2 * c.clocks);  // the sweep runs on every second tick
        EXPECT_EQ(on(0), c.on) << std::hex << "nr10 " << int(c.nr10) << " freq " << c.freq;
        EXPECT_EQ(s.chan[0].freq, c.newfreq) << std::hex << "nr10 " << int(c.nr10) << " freq " << c.freq;
    }
}

// A trigger with a non-zero shift checks the first step at once; an
// overflowing result is never written back.
TEST_F(framesequencertest, SweepChecksForOverflowOnTrigger)
{
    struct triggercase {
        uint8_t nr10;
        bool on;
    };
    for (triggercase c : {triggercase{0x11, false}, triggercase{0x01, false}, triggercase{0x10, true},
                          triggercase{0x19, true}, triggercase{0x12, true}}) {
        SetUp();
        s.writereg(NR10, c.nr10);
        s.writereg(0x13, 0x00);
        start(0, 0xF0, 0x86);
        EXPECT_EQ(on(0), c.on) << std::hex << int(c.nr10);
        EXPECT_EQ(s.sweepshadow, 0x600);
        EXPECT_EQ(s.chan[0].freq, 0x600);
    }
}

// Leaving negate mode after a calculation that subtracted stops channel 1.
TEST_F(framesequencertest, LeavingNegateAfterASubtractionStopsChannelOne)
{
    struct negatecase {
        uint8_t attrigger, written;
        bool on;
    };
    const negatecase cases[] = {
        {0x19, 0x11, false},  // subtracted at the trigger
        {0x19, 0x1A, true},   // still negating
        {0x18, 0x11, true},   // shift 0: no calculation yet
        {0x11, 0x19, true},   // into negate mode is harmless
    };
    for (const negatecase& c : cases) {
        SetUp();
        s.writereg(NR10, c.attrigger);
        s.writereg(0x13, 0x00);
        start(0, 0xF0, 0x81);
        s.writereg(NR10, c.written);
        EXPECT_EQ(on(0), c.on) << std::hex << int(c.attrigger) << "->" << int(c.written);
    }
}

TEST_F(framesequencertest, SweepWaitsWhileChannelOneIsOff)
{
    s.writereg(NR10, 0x11);
    s.writereg(0x13, 0x00);
    start(0, 0xF0, 0x81);
    s.writereg(nrx2[0], 0x00);  // DAC off stops the channel
    tick(8);
    EXPECT_EQ(s.chan[0].freq, 0x100);
}

}  // namespace
