#include "sound/gbsound.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/random.h"

namespace {

enum : int {
    NR10 = 0x10, NR11, NR12, NR13, NR14,
    NR21 = 0x16, NR22, NR23, NR24,
    NR30 = 0x1A, NR31, NR32, NR33, NR34,
    NR41 = 0x20, NR42, NR43, NR44,
    NR50 = 0x24, NR51, NR52,
};

class gbsoundtest : public ::testing::Test {
protected:
    void SetUp() override { s.reset(); }
    // Lets emulated time pass, as the machine does between accesses.
    void wait(int32_t units) { s.pendingunits += units; }
    tgbsound s;
};

struct readcase {
    int offset;
    uint8_t written;
    uint8_t read;
};

TEST_F(gbsoundtest, RegistersReadBackThroughTheirMasks)
{
    const readcase cases[] = {
        {NR10, 0x00, 0x80}, {NR10, 0x7F, 0xFF}, {NR11, 0x00, 0x3F}, {NR11, 0x80, 0xBF},
        {NR12, 0xF3, 0xF3}, {NR13, 0x12, 0xFF}, {NR14, 0x05, 0xBF}, {NR14, 0x45, 0xFF},
        {0x15, 0x00, 0xFF}, {NR21, 0x40, 0x7F}, {NR22, 0x81, 0x81}, {NR23, 0x9A, 0xFF},
        {NR24, 0x42, 0xFF}, {NR30, 0x00, 0x7F}, {NR30, 0x80, 0xFF}, {NR31, 0x12, 0xFF},
        {NR32, 0x00, 0x9F}, {NR32, 0x20, 0xBF}, {NR32, 0x60, 0xFF}, {NR33, 0x34, 0xFF},
        {NR34, 0x03, 0xBF}, {0x1F, 0x00, 0xFF}, {NR41, 0x00, 0xFF}, {NR42, 0x81, 0x81},
        {NR43, 0x5A, 0x5A}, {NR44, 0x00, 0xBF}, {NR44, 0x40, 0xFF}, {NR50, 0x35, 0x35},
        {NR51, 0xA5, 0xA5}, {0x27, 0x00, 0xFF}, {0x2F, 0x00, 0xFF},
    };
    for (const readcase& c : cases) {
        s.writereg(c.offset, c.written);
        EXPECT_EQ(s.readreg(c.offset), c.read) << std::hex << "offset 0x" << c.offset << " written 0x"
                                               << int(c.written);
    }
}

TEST_F(gbsoundtest, ResetLeavesTheBootRomState)
{
    const readcase cases[] = {
        {NR10, 0, 0x80}, {NR11, 0, 0xBF}, {NR12, 0, 0xF3}, {NR13, 0, 0xFF}, {NR14, 0, 0xBF},
        {NR23, 0, 0xFF}, {NR30, 0, 0x7F}, {NR33, 0, 0xFF}, {NR43, 0, 0x00}, {NR50, 0, 0x77},
        {NR51, 0, 0xF3}, {NR52, 0, 0xF1},
    };
    for (const readcase& c : cases)
        EXPECT_EQ(s.readreg(c.offset), c.read) << std::hex << "offset 0x" << c.offset;
    EXPECT_TRUE(s.chan[0].envdone);
    EXPECT_EQ(s.chanbits, 0xF1);
}

TEST_F(gbsoundtest, ResetWaveRamAndChannelOneDependOnTheHardware)
{
    struct hw {
        bool gbc, sgb;
        uint8_t nr52;
    };
    const uint8_t banded[16] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
    for (hw h : {hw{true, false, 0xF1}, hw{false, true, 0xF0}, hw{true, true, 0xF0}}) {
        tgbsound t;
        t.gbchw = h.gbc;
        t.sgbhw = h.sgb;
        t.reset();
        EXPECT_EQ(t.readreg(NR52), h.nr52) << h.gbc << h.sgb;
        EXPECT_EQ(std::memcmp(t.wavecpu, banded, 16), 0);
        EXPECT_EQ(std::memcmp(t.waveplay, banded, 16), 0);
    }
}

// The DMG's wave RAM is the same banding with about a third of the bits
// flipped: neither exact nor unrelated to it.
TEST_F(gbsoundtest, DmgWaveRamIsNoisyBanding)
{
    randomseed(1);
    s.reset();
    int matching = 0;
    for (int i = 0; i < 16; ++i)
        matching += 8 - std::popcount(static_cast<unsigned>(s.wavecpu[i] ^ ((i & 1) ? 0xFF : 0x00)));
    EXPECT_GT(matching, 72);
    EXPECT_LT(matching, 120);
    EXPECT_EQ(std::memcmp(s.wavecpu, s.waveplay, 16), 0);
}

TEST_F(gbsoundtest, PowerOffClearsChannelsAndBlocksTheirRegisters)
{
    s.writereg(NR10, 0x35);
    s.writereg(NR12, 0xF0);
    s.writereg(NR14, 0xC0);
    s.writereg(NR30, 0x80);
    s.writereg(NR43, 0x5A);
    s.writereg(NR52, 0x00);
    EXPECT_EQ(s.readreg(NR52), 0x70);
    const readcase cleared[] = {
        {NR10, 0, 0x80}, {NR11, 0, 0x3F}, {NR12, 0, 0x00}, {NR14, 0, 0xBF}, {NR30, 0, 0x7F},
        {NR43, 0, 0x00}, {NR50, 0, 0x00}, {NR51, 0, 0x00},
    };
    for (const readcase& c : cleared)
        EXPECT_EQ(s.readreg(c.offset), c.read) << std::hex << "offset 0x" << c.offset;

    // Only NR52 and wave RAM take writes now.
    const readcase cases[] = {
        {NR10, 0x15, 0x80}, {NR11, 0x80, 0x3F}, {NR12, 0xF0, 0x00}, {NR13, 0x12, 0xFF},
        {NR14, 0x45, 0xBF}, {NR30, 0x80, 0x7F}, {NR32, 0x20, 0x9F}, {NR42, 0xF0, 0x00},
        {NR43, 0x5A, 0x00}, {NR44, 0x40, 0xBF}, {NR50, 0x77, 0x00}, {NR51, 0xFF, 0x00},
    };
    for (const readcase& c : cases) {
        s.writereg(c.offset, c.written);
        EXPECT_EQ(s.readreg(c.offset), c.read) << std::hex << "offset 0x" << c.offset;
    }
    s.writereg(NR14, 0x80);
    EXPECT_EQ(s.readreg(NR52), 0x70) << "a trigger while off starts nothing";
    s.writewave(5, 0xA5);
    EXPECT_EQ(s.readwave(5), 0xA5);
}

// The DMG's length counters live through power off and can be loaded while
// it lasts; the GBC clears them with the rest.
TEST_F(gbsoundtest, LengthCountersThroughPowerOffDependOnTheHardware)
{
    struct hw {
        bool gbc;
        int32_t kept, loaded;
    };
    for (hw h : {hw{false, 54, 48}, hw{true, 0, 0}}) {
        tgbsound t;
        t.gbchw = h.gbc;
        t.reset();
        t.writereg(NR21, 0x0A);
        t.writereg(NR52, 0x00);
        EXPECT_EQ(t.chan[1].length, h.kept) << "GBC " << h.gbc;
        t.writereg(NR31, 0xD0);
        EXPECT_EQ(t.chan[2].length, h.loaded) << "GBC " << h.gbc;
        t.writereg(NR52, 0x80);
        EXPECT_EQ(t.chan[1].length, h.kept) << "GBC " << h.gbc;
        EXPECT_EQ(t.readreg(NR21), 0x3F) << "the duty is cleared either way";
    }
}

TEST_F(gbsoundtest, PowerOnStartsFromClearedChannels)
{
    s.writereg(NR10, 0x35);
    s.writereg(NR52, 0x00);
    s.writereg(NR52, 0x80);
    EXPECT_EQ(s.readreg(NR52), 0xF0);
    EXPECT_EQ(s.readreg(NR13), 0xFF);
    EXPECT_EQ(s.readreg(NR14), 0xBF);
    EXPECT_EQ(s.readreg(NR10), 0x80) << "NR10 is cleared with the rest";

    s.writereg(NR22, 0xF0);
    s.writereg(NR24, 0x80);
    s.writereg(NR52, 0x8F);
    EXPECT_EQ(s.readreg(NR52), 0xF2) << "writing power on while on changes nothing";
}

TEST_F(gbsoundtest, DacOffEnvelopeDecidesWhetherATriggerStarts)
{
    s.writereg(NR12, 0x08);
    EXPECT_EQ(s.readreg(NR52) & 1, 0) << "volume 0 switches the channel off";
    s.writereg(NR14, 0x80);
    EXPECT_EQ(s.readreg(NR52) & 1, 1);
    EXPECT_EQ(s.chan[0].volume, 0);

    // With the DAC off the channel stays off, but the trigger still
    // reloads what it reloads.
    s.writereg(NR11, 0x3F);
    s.writereg(NR12, 0xF3);
    s.writereg(NR14, 0xC0);
    s.framestep(0);
    ASSERT_EQ(s.chan[0].length, 0);
    s.writereg(NR12, 0x05);
    wait(4096);
    s.writereg(NR14, 0xC0);
    EXPECT_EQ(s.readreg(NR52) & 1, 0);
    EXPECT_EQ(s.chan[0].length, 64);
    EXPECT_EQ(s.chan[0].envtimer, 5);
}

TEST_F(gbsoundtest, WaveChannelPlaysOnlyWithItsDacOn)
{
    s.writereg(NR30, 0x00);
    s.writereg(NR34, 0x80);
    EXPECT_EQ(s.readreg(NR52) & 4, 0);
    s.writereg(NR30, 0x80);
    s.writereg(NR34, 0x80);
    EXPECT_EQ(s.readreg(NR52) & 4, 4);
    s.writereg(NR30, 0x00);
    EXPECT_EQ(s.readreg(NR52) & 4, 0);
}

// Writing NRx2 of a playing channel bumps its volume.
TEST_F(gbsoundtest, EnvelopeWritesWhilePlayingAdjustTheVolume)
{
    struct zombie {
        uint8_t attrigger, written;
        int32_t volume;
    };
    const zombie cases[] = {
        {0xA0, 0xA0, 11},  // period 0 at trigger: +1
        {0xA0, 0xA1, 12},  // a non-zero period ends that: +2
        {0xA1, 0xA1, 12},  // +2
        {0xA1, 0xA9, 14},  // direction flipped: +4
        {0xF1, 0xF1, 1},   // wraps at 16
    };
    for (const zombie& z : cases) {
        s.reset();
        s.writereg(NR12, z.attrigger);
        s.writereg(NR14, 0x80);
        s.writereg(NR12, z.written);
        EXPECT_EQ(s.chan[0].volume, z.volume) << std::hex << int(z.attrigger) << " " << int(z.written);
    }
    s.writereg(NR12, 0x07);
    EXPECT_EQ(s.chan[0].volume, 0);
    EXPECT_EQ(s.readreg(NR52) & 1, 0);
}

// Wave RAM holding 00 11 22 ... FF, the wave channel started at frequency
// 2044: it reads its first sample 7 units after the trigger, the next ones
// every 4 units.
void startwave(tgbsound& t)
{
    for (int i = 0; i < 16; ++i)
        t.writewave(i, static_cast<uint8_t>(0x11 * i));
    t.writereg(NR30, 0x80);
    t.writereg(NR33, 0xFC);
    t.writereg(NR34, 0x87);
}

// While the wave channel plays, any wave RAM address reaches the byte it is
// playing; on the DMG only in the unit in which it reads a sample.
TEST_F(gbsoundtest, WaveRamAccessWhilePlayingReachesThePlayingByte)
{
    struct wavecase {
        int32_t after;  // units after the trigger
        int playing;    // the byte of the sample read last
        bool reading;   // a sample read falls on this unit
    };
    const wavecase cases[] = {
        {0, 0, false},  {6, 0, false},  {7, 0, true},    {8, 0, false}, {11, 1, true},
        {14, 1, false}, {15, 1, true},  {67, 8, true},
        {131, 0, true},  // 32 samples on: round to the first byte
    };
    for (bool gbc : {false, true}) {
        for (const wavecase& c : cases) {
            tgbsound t;
            t.gbchw = gbc;
            t.reset();
            startwave(t);
            t.pendingunits += c.after;
            bool reaches = gbc || c.reading;
            auto value = static_cast<uint8_t>(0x11 * c.playing);
            EXPECT_EQ(t.readwave(9), reaches ? value : 0xFF) << "GBC " << gbc << " after " << c.after;
            t.writewave(12, 0x5A);
            EXPECT_EQ(t.waveplay[c.playing], reaches ? 0x5A : value) << "GBC " << gbc << " after " << c.after;
            t.writereg(NR30, 0x00);
            EXPECT_EQ(t.readwave(9), 0x99) << "a stopped channel leaves wave RAM alone";
        }
    }
}

// Retriggering the DMG's wave channel one unit before it reads a sample
// copies that sample's byte, or its group of four, over the first bytes.
TEST_F(gbsoundtest, DmgWaveRetriggerOnASampleReadCorruptsWaveRam)
{
    struct retrigger {
        bool gbc;
        int32_t after;
        uint8_t first[4];
    };
    const retrigger cases[] = {
        {false, 10, {0x11, 0x11, 0x22, 0x33}},  // byte 1 read at 11
        {false, 34, {0x44, 0x55, 0x66, 0x77}},  // byte 4 read at 35
        {false, 118, {0xCC, 0xDD, 0xEE, 0xFF}},  // byte 14 read at 119
        {false, 33, {0x00, 0x11, 0x22, 0x33}},  // between two reads
        {false, 35, {0x00, 0x11, 0x22, 0x33}},
        {true, 34, {0x00, 0x11, 0x22, 0x33}},
    };
    for (const retrigger& c : cases) {
        tgbsound t;
        t.gbchw = c.gbc;
        t.reset();
        startwave(t);
        t.pendingunits += c.after;
        t.writereg(NR34, 0x87);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(t.waveplay[i], c.first[i]) << "GBC " << c.gbc << " after " << c.after << " byte " << i;
        EXPECT_EQ(std::memcmp(t.wavecpu, t.waveplay, 16), 0);
        EXPECT_EQ(t.waveplay[4], 0x44);
    }
}

std::map<std::string, std::vector<uint8_t>> savechunks(tgbsound& s, std::vector<std::string>* order = nullptr)
{
    std::map<std::string, std::vector<uint8_t>> chunks;
    s.savechunks([&](const std::string& name, const void* data, int32_t size) {
        auto p = static_cast<const uint8_t*>(data);
        chunks[name].assign(p, p + size);
        if (order)
            order->push_back(name);
    });
    return chunks;
}

int32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

TEST_F(gbsoundtest, SaveStateChunksHaveTheFileLayout)
{
    s.writereg(NR10, 0x35);
    s.writereg(NR33, 0x44);
    s.writereg(NR34, 0x46);
    s.fsstep = 0x01020304;
    s.pendingunits = 77;
    std::vector<std::string> order;
    auto chunks = savechunks(s, &order);
    EXPECT_EQ(order,
              (std::vector<std::string>{"s_st1", "s_ch1", "ch3regs", "ch3wave", "s_timing", "s_waveforms"}));

    const auto& st = chunks["s_st1"];
    ASSERT_EQ(st.size(), 29u);
    EXPECT_EQ(le32(st, 0), 0x01020304);
    EXPECT_EQ(le32(st, 4), 0);
    EXPECT_EQ(le32(st, 8), 77);
    EXPECT_EQ(st[20], 0x35);
    EXPECT_EQ(st[22], 0x77);
    EXPECT_EQ(st[26], 1);  // power

    const auto& ch = chunks["s_ch1"];
    ASSERT_EQ(ch.size(), 88u);
    EXPECT_EQ(le32(ch, 2 * 22 + 12), 0x644);  // channel 3 freq
    EXPECT_EQ(ch[2 * 22 + 17], 1);            // its length enable
    EXPECT_EQ(ch[0 + 16], 1);                 // channel 1 enabled
    EXPECT_EQ(chunks["ch3regs"].size(), 16u);
    EXPECT_EQ(chunks["ch3wave"].size(), 16u);
}

TEST_F(gbsoundtest, SaveStateRoundTrips)
{
    s.writereg(NR12, 0xA3);
    s.writereg(NR11, 0x95);
    s.writereg(NR14, 0xC5);
    s.writereg(NR43, 0x29);
    s.writereg(NR30, 0x80);
    s.writereg(NR34, 0x80);
    s.framestep(0);
    auto chunks = savechunks(s);

    tgbsound t;
    t.gbchw = true;
    t.reset();
    for (const auto& [name, bytes] : chunks)
        EXPECT_TRUE(t.loadchunk({name, bytes.data(), static_cast<int32_t>(bytes.size())}));
    EXPECT_EQ(savechunks(t), chunks);
    for (int offset = 0x10; offset <= 0x26; ++offset)
        EXPECT_EQ(t.readreg(offset), s.readreg(offset)) << std::hex << offset;
    // The squares' and the noise's positions too, as the amplitudes show.
    for (int32_t later : {700, 1300, 2900}) {
        s.pendingunits += later;
        t.pendingunits += later;
        EXPECT_EQ(t.amplitudes(false), s.amplitudes(false)) << later;
        EXPECT_EQ(t.amplitudes(true), s.amplitudes(true)) << later;
    }
}

TEST_F(gbsoundtest, LoadingHandlesOldAndDamagedStates)
{
    s.writereg(NR50, 0x11);
    EXPECT_TRUE(s.loadchunk({"s_st0", nullptr, 0}));
    EXPECT_EQ(s.readreg(NR50), 0x77) << "an old state without sound resets it";

    s.pendingunits = -5;
    auto chunks = savechunks(s);
    auto st = chunks["s_st1"];
    s.pendingunits = 100;
    s.loadchunk({"s_st1", st.data(), 29});
    EXPECT_EQ(s.pendingunits, 0);

    try {
        s.loadchunk({"s_st1", st.data(), 28});
        FAIL() << "a short chunk must not load";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "excepted data size 29, wrong size");
    }
    EXPECT_FALSE(s.loadchunk({"WRAM", st.data(), 29}));
}

}  // namespace
