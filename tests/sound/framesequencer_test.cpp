#include <gtest/gtest.h>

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
    // Runs ticks of the 256 Hz sequencer, continuing the step count.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            s.framestep(step++);
    }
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

TEST_F(framesequencertest, ExpiredLengthReloadsItsMaximumOnTrigger)
{
    for (int channel : {0, 2}) {
        int max = soundlengthmax[channel];
        s.writereg(nrx1[channel], channel == 2 ? 0xFF : 0x3F);
        start(channel, 0xF0, 0xC0);
        tick();
        ASSERT_FALSE(on(channel));
        EXPECT_EQ(s.chan[channel].nrx1 & (max - 1), 0) << "the length bits are used up";
        s.writereg(nrx4[channel], 0xC0);
        tick(max - 1);
        EXPECT_TRUE(on(channel));
        tick();
        EXPECT_FALSE(on(channel));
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

// The envelope is clocked on every fourth tick.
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
            tick(4 * c.clocks);
            EXPECT_EQ(s.chan[channel].volume, c.volume) << "channel " << channel + 1 << " nrx2 " << int(c.nrx2);
            EXPECT_EQ(s.chan[channel].envdone != 0, c.done) << "channel " << channel + 1 << " nrx2 " << int(c.nrx2);
        }
    }
}

TEST_F(framesequencertest, EnvelopeIgnoresTheTicksBetweenItsClocks)
{
    start(0, 0xF1, 0x80);
    s.framestep(1);
    s.framestep(2);
    s.framestep(3);
    EXPECT_EQ(s.chan[0].volume, 15);
    s.framestep(4);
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
        {0x11, 0x500, 1, false, 0x500},  // the step after would overflow
        {0x11, 0x600, 1, false, 0x600},
        {0x10, 0x400, 1, false, 0x400},  // shift 0 up stops it
        {0x18, 0x400, 3, true, 0x400},   // shift 0 down does nothing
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

TEST_F(framesequencertest, SweepShadowFollowsEvenWhenTheFrequencyCannot)
{
    s.writereg(NR10, 0x11);
    s.writereg(0x13, 0x00);
    start(0, 0xF0, 0x86);
    tick(2);
    EXPECT_FALSE(on(0));
    EXPECT_EQ(s.sweepshadow, 0x900);
    EXPECT_EQ(s.chan[0].freq, 0x600);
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
