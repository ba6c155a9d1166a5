/*
 * Exercises the MBC3 cartridge with a clock: latching, register bit masks, the one-second
 * countdown, halting, rollover and multi-second catch-up, the battery file formats and save-state
 * chunks. The Clock fixture inserts a type 0x10 cart with a 64 KiB ROM and enables RAM, then
 * reaches clock register n by selecting bank 8+n at 0x4000 and using 0xA000. Reads through that
 * window return the latched copy, so tests check the live side directly through mbc.rtc and the
 * latched side through mbc.rtclatched. Battery tests set activesettings and the wall-clock source
 * before inserting, since the saved formats and the catch-up depend on both.
 */
#include "cart/cartmbc3timer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cart/wallclock.h"
#include "cartfixture.h"

namespace {

// Copies the listed values into consecutive registers from the start of the array; every use here
// passes at most five values.
void setclock(int32_t* registers, std::initializer_list<int32_t> values)
{
    std::copy(values.begin(), values.end(), registers);
}

class Clock : public tcarttest {
protected:
    // The dynamic_cast throws std::bad_cast if the header type does not build a timer cart.
    // Writing 0x0A to 0x0000 enables RAM; without it the register window reads 0xFF and
    // rtcselected stays false.
    tcartmbc3timer& insertclock(uint8_t ramcode = 2)
    {
        auto& mbc = dynamic_cast<tcartmbc3timer&>(insert({0x10, 1 << 16, ramcode}));
        write(0x0000, 0x0A);
        return mbc;
    }
    // Reads clock register 0-4 through the RAM window.
    uint8_t readregister(int index)
    {
        // Banks 8 to 12 map clock registers 0 to 4 into the window instead of RAM, so index 0
        // selects bank 8.
        write(0x4000, uint8_t(8 + index));
        return read(0xA000);
    }
    void writeregister(int index, uint8_t value)
    {
        write(0x4000, uint8_t(8 + index));
        write(0xA000, value);
    }
};

}  // namespace

// Reads return the latched copy: after two ticks the live seconds are 12 but reads still show 10,
// and only a later 0 followed by 1 copies the live 13 across.
TEST_F(Clock, LatchCopiesOnlyOnARisingBit)
{
    auto& mbc = insertclock();
    writeregister(0, 10);
    write(0x6000, 1);
    mbc.secondtick();
    mbc.secondtick();
    EXPECT_EQ(readregister(0), 10);
    EXPECT_EQ(mbc.rtc[0], 12);
    write(0x6000, 1);  // no rising edge: nothing copied
    EXPECT_EQ(readregister(0), 10);
    write(0x6000, 0);
    mbc.secondtick();
    EXPECT_EQ(readregister(0), 10);  // a 0 alone copies nothing either
    write(0x6000, 1);
    EXPECT_EQ(readregister(0), 13);
}

TEST_F(Clock, RegistersKeepTheChipsBitWidths)
{
    auto& mbc = insertclock();
    // Expected read-back after writing 0xFF: six bits for seconds and minutes, five for hours, all
    // eight for the low day byte, and bits 7, 6 and 0 of the control register.
    const uint8_t kept[5] = {0x3F, 0x3F, 0x1F, 0xFF, 0xC1};
    for (int i = 0; i < 5; i++) {
        writeregister(i, 0xFF);
        EXPECT_EQ(readregister(i), kept[i]) << "register " << i;
    }
    // The live register already holds the masked value, so the mask is applied on the write and
    // not only on the read.
    EXPECT_EQ(mbc.rtc[tcartmbc3timer::rtccontrol], 0xC1);
}

TEST_F(Clock, RunsOnItsOwnTimeBaseAndHaltKeepsThePhase)
{
    auto& mbc = insertclock();
    // The machine counts the countdown down; here the test stands in for it.
    auto run = [&](int32_t units) {
        // Each step takes 1024 units off the countdown; once it reaches zero or below it is
        // reloaded with a full second and the seconds advance by one.
        for (; units > 0; units -= 1024)
            if ((mbc.tickcountdown -= 1024) <= 0) {
                mbc.tickcountdown += tcart::secondunits;
                mbc.secondtick();
            }
    };
    run(tcart::secondunits / 2);
    writeregister(0, 5);  // a write to the seconds starts a whole second
    // After the write, three quarters of a second leave the seconds at 5 and one more quarter
    // ticks to 6, so the write reloaded the countdown instead of keeping the half second already
    // run.
    run(tcart::secondunits * 3 / 4);
    EXPECT_EQ(mbc.rtc[0], 5);
    run(tcart::secondunits / 4);
    EXPECT_EQ(mbc.rtc[0], 6);
    run(tcart::secondunits / 2);
    // Half a second after that tick, 0x40 in the control register halts the clock; the following
    // five seconds of countdown change nothing.
    writeregister(4, 0x40);
    run(tcart::secondunits * 5);
    EXPECT_EQ(mbc.rtc[0], 6);
    writeregister(4, 0x00);  // half a second was left when it stopped
    run(tcart::secondunits / 2);
    EXPECT_EQ(mbc.rtc[0], 7);
}

TEST_F(Clock, WritesWhileLatchedReachOnlyTheLiveClock)
{
    auto& mbc = insertclock();
    // After latching, a write of 7 to the hours reaches rtc while the window still reads the
    // latched 0.
    write(0x6000, 1);
    writeregister(2, 7);
    EXPECT_EQ(mbc.rtc[2], 7);
    EXPECT_EQ(readregister(2), 0);
}

TEST_F(Clock, RegisterWindowNeedsRamEnabledAndUsesHandler)
{
    auto& mbc = insertclock();
    writeregister(1, 0x2A);
    EXPECT_TRUE(mbc.rtcselected);
    // The clock window has no page data pointer, so reads go through the handler and 0xBFFF, at
    // the end of the window, still gives the selected register.
    EXPECT_EQ(pages[10].data, nullptr);
    EXPECT_EQ(read(0xBFFF), 0x2A);
    // Disabling RAM drops the register selection, and the window then reads 0xFF.
    write(0x0000, 0x00);
    EXPECT_FALSE(mbc.rtcselected);
    EXPECT_EQ(read(0xA000), 0xFF);
    write(0x0000, 0x0A);
    write(0x4000, 0x0D);  // past the registers: RAM that does not exist
    EXPECT_EQ(read(0xA000), 0xFF);
    // A bank select of 8 and a latch value of 2 count as non-standard writes, while a latch write
    // of 1 is standard.
    EXPECT_FALSE(mbc.isstandardwrite(0x4000, 8));
    EXPECT_TRUE(mbc.isstandardwrite(0x6000, 1));
    EXPECT_FALSE(mbc.isstandardwrite(0x6000, 2));
    EXPECT_EQ(mbc.mappername(), "MBC3-timer");
}

TEST_F(Clock, PeekingRegisterBankKeepsWindow)
{
    // RAM code 3 gives several RAM banks, so bank 1 can hold 0x77. peekram reads register 0
    // through bank 8 without changing the mapping: rtcselected stays false and 0xA000 still shows
    // RAM bank 1.
    auto& mbc = insertclock(3);
    writeregister(0, 33);
    write(0x4000, 1);
    write(0xA000, 0x77);
    EXPECT_EQ(mbc.peekram(8, 0xA000), 33);
    EXPECT_FALSE(mbc.rtcselected);
    EXPECT_EQ(read(0xA000), 0x77);
}

TEST_F(Clock, SecondTickRollsOver)
{
    struct tcase {
        int32_t before[5];
        int32_t after[5];
    };
    // Each row gives all five registers before one tick. 0x3B is 59, so the first row carries into
    // the minutes; a day byte of 255 wraps to 0 and sets bit 0 of the control register, and if
    // that bit was set it clears and bit 7 is set instead. Seconds of 63 wrap to 0 without
    // touching the minutes, and minutes of 63 wrap without touching the hours.
    const tcase cases[] = {
        {{0x3B, 5, 0, 0, 0}, {0, 6, 0, 0, 0}},
        {{59, 59, 23, 10, 0}, {0, 0, 0, 11, 0}},
        {{59, 59, 23, 255, 0x00}, {0, 0, 0, 0, 0x01}},
        {{59, 59, 23, 255, 0x01}, {0, 0, 0, 0, 0x80}},
        {{59, 59, 23, 255, 0x81}, {0, 0, 0, 0, 0x80}},
        {{10, 0, 0, 0, 0x40}, {10, 0, 0, 0, 0x40}},  // halted
        // Values past the range run to the end of their bits, no carry.
        {{60, 5, 0, 0, 0}, {61, 5, 0, 0, 0}},
        {{63, 5, 0, 0, 0}, {0, 5, 0, 0, 0}},
        {{59, 63, 2, 0, 0}, {0, 0, 2, 0, 0}},
        {{59, 59, 31, 7, 0}, {0, 0, 0, 7, 0}},
        {{59, 59, 23, 255, 0x80}, {0, 0, 0, 0, 0x81}},  // the carry stays
    };
    auto& mbc = insertclock();
    for (const tcase& c : cases) {
        // Each case overwrites all five live registers, so nothing from the previous case carries
        // over.
        std::copy(c.before, c.before + 5, mbc.rtc);
        mbc.secondtick();
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(mbc.rtc[i], c.after[i]) << "register " << i << " from " << c.before[0];
    }
}

TEST_F(Clock, CatchUpCarriesIntoDaysAndKeepsTheCarry)
{
    struct tcase {
        int32_t before[5];
        int64_t seconds;
        int32_t after[5];
    };
    // 30 s plus 3645 s: 75 seconds give 15 and a minute, 3600 give an hour. 62 plus 120: two
    // seconds run 62, 63, 0 with no carry, the other 118 are 1 min 58 s, and the minute carry
    // ripples through 59 min and 23 h into day 1. 200 + 100 days = 256 + 44, so 44 with bit 0 set;
    // 2000 days wraps the nine-bit day count (2000 mod 512 = 464 = 256 + 208) and sets bit 7.
    const tcase cases[] = {
        {{30, 0, 0, 0, 0}, 3600 + 45, {15, 1, 1, 0, 0}},
        {{0, 59, 23, 0, 0x40}, 60, {0, 59, 23, 0, 0x40}},  // halted: stays
        {{62, 59, 23, 0, 0}, 3, {1, 59, 23, 0, 0}},        // out of range first
        {{62, 59, 23, 0, 0}, 120, {58, 0, 0, 1, 0}},
        {{0, 0, 0, 200, 0}, 100 * 86400, {0, 0, 0, 44, 0x01}},
        {{0, 0, 0, 200, 0x01}, 100 * 86400, {0, 0, 0, 44, 0x80}},
        {{0, 0, 0, 0, 0}, 2000 * 86400, {0, 0, 0, 208, 0x81}},
        {{0, 0, 0, 0, 0x81}, 256 * 86400, {0, 0, 0, 0, 0x80}},
        {{5, 0, 0, 0, 0}, -100, {5, 0, 0, 0, 0}},  // stored time in the future
    };
    auto& mbc = insertclock();
    for (const tcase& c : cases) {
        std::copy(c.before, c.before + 5, mbc.rtc);
        mbc.rtcadvance(c.seconds);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(mbc.rtc[i], c.after[i]) << "register " << i << " after " << c.seconds;
    }
}

// Saving moments before and after January 2038, when the stored seconds
// no longer fit a signed 32-bit number.
TEST_F(Clock, BatteryBlockRestoresAndCatchesUp)
{
    for (int64_t now : {int64_t(1700000000), int64_t(2200000000), int64_t(4000000000)}) {
        SCOPED_TRACE(now);
        activesettings.RTCVBA = true;
        activesettings.RTCLegacy = false;
        // The lambda captures now by reference, so the later now += 3600 is the time the second
        // cart sees when it loads.
        setwallclocksource([&] { return now; });
        std::string base = (tempdir() / "clock").string();

        auto& first = insertclock();
        first.setfilebase(base);
        write(0xA000, 0x99);
        setclock(first.rtc, {5, 6, 7, 8, 0});
        setclock(first.rtclatched, {1, 2, 3, 4, 0});
        first.savebattery();
        // The save file is the 8192 bytes of RAM followed by a 48-byte clock block; with RTCLegacy
        // off no separate .rtc file is written.
        EXPECT_EQ(std::filesystem::file_size(base + ".sav"), 8192u + 48);
        EXPECT_FALSE(std::filesystem::exists(base + ".rtc"));

        now += 3600;
        auto& second = insertclock();
        second.setfilebase(base);
        second.loadbattery();
        EXPECT_TRUE(second.rtcfromsav);
        // One hour passed, so the live hours go from 7 to 8 while the latched copy keeps its saved
        // 3.
        EXPECT_EQ(second.rtc[2], 8);
        EXPECT_EQ(second.rtclatched[2], 3);
        write(0x0000, 0x0A);
        write(0x4000, 0);
        EXPECT_EQ(read(0xA000), 0x99);
        // The tick takes the live seconds from 5 to 6 and the 0 then 1 latch copies them, giving
        // latched seconds 6 and hours 8.
        second.secondtick();
        write(0x6000, 0);
        write(0x6000, 1);
        EXPECT_EQ(second.rtclatched[2], 8);
        EXPECT_EQ(second.rtclatched[0], 6);
    }
}

TEST_F(Clock, BlockSizesAndBadRegistersInFile)
{
    activesettings.RTCLegacy = false;
    setwallclocksource([] { return 1000; });
    std::string base = (tempdir() / "clock").string();
    struct tcase {
        size_t blocksize;
        uint32_t seconds;
        uint32_t upper;
        bool accepted;
    };
    const tcase cases[] = {
        {48, 17, 0, true}, {44, 17, 0, true}, {48, 17, 1, false},
        {40, 17, 0, false}, {48, 256, 0, false},
    };
    for (const tcase& c : cases) {
        // Builds a save file of 8192 RAM bytes plus a clock block: register 0 at block offset 0,
        // the saved time's low 32 bits at 40 and, in a 48-byte block, the upper 32 bits at 44. The
        // wall clock also reads 1000, so an accepted block needs no catch-up and the seconds stay
        // 17.
        std::vector<uint8_t> file(8192 + c.blocksize, 0);
        // Stores v little-endian at the given offset past the RAM.
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++)
                file[8192 + at + i] = uint8_t(v >> (8 * i));
        };
        put(0, c.seconds);
        if (c.blocksize >= 44)
            put(40, 1000);
        if (c.blocksize == 48)
            put(44, c.upper);
        std::ofstream(base + ".sav", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        auto& mbc = insertclock();
        mbc.setfilebase(base);
        mbc.loadbattery();
        // A 40-byte block, a nonzero upper time word and a seconds value of 256 are each rejected,
        // leaving the registers at 0.
        EXPECT_EQ(mbc.rtcfromsav, c.accepted) << c.blocksize << " " << c.seconds;
        EXPECT_EQ(mbc.rtc[0], c.accepted ? 17 : 0) << c.blocksize << " " << c.seconds;
    }
}

TEST_F(Clock, LegacyFileAloneCarriesClockIncludingHalt)
{
    activesettings.RTCVBA = false;
    activesettings.RTCLegacy = true;
    int64_t now = 1700000000;
    setwallclocksource([&] { return now; });
    std::string base = (tempdir() / "clock").string();

    auto& first = insertclock();
    first.setfilebase(base);
    // 0x41 halts the clock and sets bit 0 of the control register. The .sav then holds only the
    // RAM and the clock goes to a 12-byte .rtc file.
    setclock(first.rtc, {10, 20, 3, 4, 0x41});
    first.savebattery();
    EXPECT_EQ(std::filesystem::file_size(base + ".sav"), 8192u);
    EXPECT_EQ(std::filesystem::file_size(base + ".rtc"), 12u);

    // Two hours and five seconds pass, so the seconds become 10 + 5 = 15 and the hours 3 + 2 = 5
    // although the saved clock was halted.
    now += 2 * 3600 + 5;
    auto& second = insertclock();
    second.setfilebase(base);
    second.loadbattery();
    EXPECT_FALSE(second.rtcfromsav);
    // Advanced by the time that passed, then halted again.
    const int32_t expected[5] = {15, 20, 5, 4, 0x41};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(second.rtc[i], expected[i]) << i;
        EXPECT_EQ(second.rtclatched[i], expected[i]) << i;
    }
}

TEST_F(Clock, WithBothFormatsOffTheClockIsLost)
{
    activesettings.RTCVBA = false;
    activesettings.RTCLegacy = false;
    std::string base = (tempdir() / "clock").string();
    auto& first = insertclock();
    first.setfilebase(base);
    // With both formats off the clock is not carried, so the reloaded minutes are 0.
    first.rtc[1] = 30;
    first.savebattery();
    auto& second = insertclock();
    second.setfilebase(base);
    second.loadbattery();
    EXPECT_EQ(second.rtc[1], 0);
}

TEST_F(Clock, ClockWithoutRamSavesOnlyTheBlock)
{
    activesettings.RTCVBA = true;
    activesettings.RTCLegacy = false;
    std::string base = (tempdir() / "clock").string();
    // Type 0x0F with RAM code 0 has a clock but no RAM, so the .sav holds just the 48-byte block.
    auto& first = dynamic_cast<tcartmbc3timer&>(insert({0x0F, 1 << 16, 0}));
    first.setfilebase(base);
    first.rtc[3] = 77;
    first.savebattery();
    EXPECT_EQ(std::filesystem::file_size(base + ".sav"), 48u);
    auto& second = dynamic_cast<tcartmbc3timer&>(insert({0x0F, 1 << 16, 0}));
    second.setfilebase(base);
    second.loadbattery();
    EXPECT_EQ(second.rtc[3], 77);
}

TEST_F(Clock, StateChunksCarryRegisters)
{
    auto& first = insertclock();
    setclock(first.rtc, {1, 2, 3, 4, 0x41});
    write(0x6000, 1);
    first.rtclatched[0] = 9;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    // savestate hands named byte blocks to the first callback and named 32-bit values to the
    // second, which this collector keeps as four bytes in host order so loadchunk can replay them.
    first.savestate(
        [&](const std::string& name, const void* data, int32_t size) {
            auto* p = static_cast<const uint8_t*>(data);
            chunks.push_back({name, std::vector<uint8_t>(p, p + size)});
        },
        [&](const std::string& name, int32_t value) {
            chunks.push_back({name, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&value),
                                                         reinterpret_cast<uint8_t*>(&value) + 4)});
        });
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].first, "mbc3l");
    // The second chunk holds the live registers as five 16-bit little-endian values, 10 bytes.
    EXPECT_EQ(chunks[1].second, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 4, 0, 0x41, 0}));

    auto& second = insertclock();
    for (auto& [name, bytes] : chunks)
        second.loadchunk({name, bytes.data(), int32_t(bytes.size())});
    // Loading restores the latch state along with both register sets.
    EXPECT_TRUE(second.rtclatch);
    EXPECT_EQ(second.rtc[4], 0x41);
    EXPECT_EQ(second.rtclatched[0], 9);

    uint8_t shortblock[8] = {};
    try {
        // A chunk named mbc3t of 8 bytes makes loadchunk throw std::runtime_error, because it
        // expects 10.
        second.loadchunk({"mbc3t", shortblock, 8});
        FAIL() << "no error for a short chunk";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "excepted data size 10, wrong size");
    }
}
