/*
 * Checks how each mapper turns register writes into ROM and RAM banks, and what the CPU then
 * reads. A table of write runs feeds the parameterised Banking test, which compares the mapper's
 * own bank fields with what the page table, the ROM handler and bankof report. The Mapper tests
 * each cover one behaviour, such as MBC1 modes and multicart wiring, MBC2 nibble RAM, MMM01
 * locking, Sachen header redirection, Bung register mode, RAM enable rules, standard-write checks,
 * peeks and page clearing. Every cart comes from makeimage through the fixture, and each insert
 * replaces the earlier one.
 */
#include <gtest/gtest.h>

#include "cart/cartbung.h"
#include "cart/cartmbc1.h"
#include "cart/cartmbc5.h"
#include "cart/cartmmm01.h"
#include "cartfixture.h"

namespace {

// One register or RAM write, sent through tcarttest::write.
struct twrite {
    uint16_t address;
    uint8_t value;
};

// A run of register writes and the banks that follow.
struct tbankcase {
    // Doubles as the parameterised test's name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    // For example, mbc1_masked_to_image has 256 KiB, which is 16 banks, so BANK1 = 0x11 lands on
    // bank 1.
    timagespec spec;
    std::vector<twrite> writes;
    // The bank expected in rombank; its low byte is also what a read at 0x7FFF must show.
    int32_t rombank;
    int32_t rambank;
};

// Worked cases: in mbc1_upper_bits, BANK1 = 0x20 has zero low bits and counts as 1, and BANK2 = 1
// adds 1 << 5, giving 0x21. In mbc5_nine_bits, 0x34 plus bit 8 from 0x3000 gives 0x134. In
// generic_mbc1_keeps_upper, after the even 0x6000 write, 0x15 replaces only the low five bits of
// 0xE3: 0xE0 | 0x15 = 0xF5.
const tbankcase bankcases[] = {
    // MBC1: the low five bits count 0 as 1 even when upper bits are set.
    {"mbc1_low_zero_counts_as_one", {0x01, 1 << 20, 0}, {{0x2000, 0x20}}, 1, 0},
    {"mbc1_upper_bits", {0x01, 1 << 20, 0}, {{0x2000, 0x20}, {0x4000, 1}}, 0x21, 0},
    {"mbc1_masked_to_image", {0x01, 1 << 18, 0}, {{0x2000, 0x11}}, 1, 0},
    // Mode 1 gives BANK2 to RAM too; the 0x4000 window keeps it.
    {"mbc1_ram_mode_shares_upper_bits", {0x03, 2 << 20, 3},
     {{0x2000, 1}, {0x4000, 2}, {0x6000, 1}}, 0x41, 2},
    {"mbc1_rom_mode_restores_them", {0x03, 2 << 20, 3},
     {{0x2000, 1}, {0x4000, 2}, {0x6000, 1}, {0x6000, 0}}, 0x41, 0},
    {"mbc1_ram_bank_in_ram_mode", {0x03, 1 << 16, 3}, {{0x6000, 1}, {0x4000, 3}}, 1, 3},
    {"mbc1_upper_bits_written_in_ram_mode", {0x03, 1 << 20, 3},
     {{0x6000, 1}, {0x4000, 1}, {0x2000, 3}, {0x6000, 0}}, 0x23, 0},
    // The zero rule looks at the five written bits before the image masks them.
    {"mbc1_zero_rule_before_masking", {0x01, 1 << 18, 0}, {{0x2000, 0x10}}, 0, 0},
    // MBC2: address bit 8 picks the register.
    {"mbc2_bank_needs_bit8", {0x06, 1 << 18, 0}, {{0x2000, 3}}, 1, 0},
    {"mbc2_bank", {0x06, 1 << 18, 0}, {{0x2100, 0x13}}, 3, 0},
    {"mbc2_bank_anywhere_below_4000", {0x06, 1 << 18, 0}, {{0x0100, 5}}, 5, 0},
    {"mbc2_bank_zero_counts_as_one", {0x06, 1 << 18, 0}, {{0x3F00, 0x10}}, 1, 0},
    // MBC3: seven ROM bits, 0 counted as 1.
    {"mbc3_bank", {0x13, 2 << 20, 3}, {{0x2000, 0xFF}, {0x4000, 0x13}}, 0x7F, 3},
    {"mbc3_zero", {0x13, 1 << 16, 3}, {{0x2000, 0x00}}, 1, 0},
    // MBC5: nine bits, bank 0 once any register was written.
    {"mbc5_nine_bits", {0x1B, 8 << 20, 4},
     {{0x2000, 0x34}, {0x3000, 0x01}, {0x4000, 0x1F}}, 0x134, 15},
    {"mbc5_bank0", {0x19, 1 << 16, 0}, {{0x2000, 0}}, 0, 0},
    {"mbc5_high_bit_kept", {0x19, 8 << 20, 0}, {{0x3000, 1}, {0x2000, 0x02}}, 0x102, 0},
    {"mbc5rumble_ram_bank_without_motor_bit", {0x1E, 1 << 16, 3}, {{0x4000, 0x0B}}, 1, 3},
    // MMM01: the menu picks the game's bank 0, then locks.
    {"mmm01_locks_onto_game", {0x0D, 1 << 18, 3}, {{0x2000, 5}, {0x0000, 0}}, 8, 0},
    {"mmm01_game_bank", {0x0D, 1 << 18, 3}, {{0x2000, 5}, {0x0000, 0}, {0x2000, 2}}, 9, 0},
    {"mmm01_game_bank_zero", {0x0D, 1 << 18, 3}, {{0x2000, 5}, {0x0000, 0}, {0x2000, 0}}, 8, 0},
    {"mmm01_ram_bank_only_locked", {0x0D, 1 << 18, 3}, {{0x4000, 2}}, 1, 0},
    // HuC1: seven ROM bits, no MBC1 upper-bit logic.
    {"huc1_bank", {0xFF, 2 << 20, 3}, {{0x2000, 0x45}, {0x4000, 2}}, 0x45, 2},
    // Fallback: eight bits at first, MBC1-style after an even 0x6000 write.
    {"generic_eight_bits", {0x20, 1 << 19, 3}, {{0x2000, 0x15}}, 0x15, 0},
    {"generic_ram_bank", {0x20, 1 << 19, 3}, {{0x4000, 0x3}}, 1, 3},
    {"generic_mbc1_keeps_upper", {0x20, 8 << 20, 3},
     {{0x2000, 0xE3}, {0x6000, 0}, {0x2000, 0x15}}, 0xF5, 0},
    {"generic_mbc1_upper_from_4000", {0x20, 8 << 20, 3},
     {{0x6000, 0}, {0x2000, 3}, {0x4000, 2}}, 0x43, 0},
};

// Combines the cart fixture with GetParam access to one tbankcase.
class Banking : public tcarttest, public ::testing::WithParamInterface<tbankcase> {};

}  // namespace

TEST_P(Banking, WritesSelectBanks)
{
    const tbankcase& c = GetParam();
    auto& mbc = insert(c.spec);
    for (twrite w : c.writes)
        write(w.address, w.value);
    EXPECT_EQ(mbc.rombank, c.rombank);
    EXPECT_EQ(mbc.rambank, c.rambank);
    // The page table follows, whether by pointer or by handler.
    EXPECT_EQ(rombankat(0x4000), c.rombank);
    // Every byte of a bank except byte 1 holds its low byte, so the window's last byte checks the
    // mapping with a plain read.
    EXPECT_EQ(read(0x7FFF), uint8_t(c.rombank));
    // 0x5000 lies in the switchable ROM window and 0xB000 in the RAM window.
    EXPECT_EQ(mbc.bankof(0x5000), c.rombank);
    EXPECT_EQ(mbc.bankof(0xB000), c.rambank);
}

INSTANTIATE_TEST_SUITE_P(Mappers, Banking, ::testing::ValuesIn(bankcases),
                         [](const auto& info) { return std::string(info.param.name); });

class Mapper : public tcarttest {};

TEST_F(Mapper, ZeroRuleLooksAtWholeValueBeforeMasking)
{
    // 1 MiB is 64 banks. 0x40 is nonzero when the zero rule checks it and becomes 0 only after
    // masking by 63. rombankreg keeps the value as written.
    auto& mbc = insert({0x13, 1 << 20, 0});
    mbc.setrombank(0x40);
    EXPECT_EQ(mbc.rombank, 0);
    EXPECT_EQ(mbc.rombankreg, 0x40u);
    EXPECT_EQ(rombankat(0x4000), 0);
    mbc.setrombank(0);
    EXPECT_EQ(mbc.rombank, 1);
}

TEST_F(Mapper, Mbc1LowWindowShowsBank2OnlyInMode1)
{
    // 2 MiB is 128 banks. BANK2 = 3 sets bits 5 and 6, so with BANK1 = 5 the high window shows
    // 0x65, and in mode 1 the low window shows 0x60.
    auto& mbc = insert({0x01, 2 << 20, 0});
    write(0x4000, 3);
    write(0x2000, 5);
    EXPECT_EQ(rombankat(0x0000), 0);
    EXPECT_EQ(rombankat(0x4000), 0x65);
    write(0x6000, 1);
    EXPECT_EQ(rombankat(0x0000), 0x60);
    EXPECT_EQ(mbc.readrom(0x0002), 0x60);  // the handler path agrees
    EXPECT_EQ(rombankat(0x4000), 0x65);
    write(0x6000, 0);
    EXPECT_EQ(rombankat(0x0000), 0);
}

TEST_F(Mapper, Mbc1LowWindowIsMaskedBySmallImages)
{
    insert({0x01, 1 << 19, 0});  // 32 banks: BANK2 selects nothing
    write(0x6000, 1);
    write(0x4000, 1);
    // BANK2's bit lands on bank 32, past the 32-bank mask, so the low window stays at 0 and the
    // high window at 1.
    EXPECT_EQ(rombankat(0x0000), 0);
    EXPECT_EQ(rombankat(0x4000), 1);
}

TEST_F(Mapper, Mbc1MulticartWiresBank2OneBitLower)
{
    // With the logo repeated at 0x40000, 0x80000 and 0xC0000, the image is taken as a multicart,
    // as the expected banks show.
    std::vector<uint8_t> image = makeimage({0x01, 1 << 20, 0});
    // Each 256 KiB game carries its own header logo.
    for (size_t game = 1; game < 4; game++)
        std::copy(image.begin() + 0x104, image.begin() + 0x134, image.begin() + game * 0x40000 + 0x104);
    insertimage(image);
    // Here BANK2 = 2 is shifted by four, not five, giving 0x20. Of 0x13 only the low four bits, 3,
    // count, so the bank is 0x23.
    write(0x4000, 2);
    write(0x2000, 0x13);  // bit 4 of BANK1 is not wired
    EXPECT_EQ(rombankat(0x4000), 0x23);
    write(0x2000, 0x10);  // nonzero in five bits, so bank 0 of the game shows
    EXPECT_EQ(rombankat(0x4000), 0x20);
    // Mode 1 shows the game's bank 0, 0x20, in the low window as well.
    write(0x6000, 1);
    EXPECT_EQ(rombankat(0x0000), 0x20);
}

TEST_F(Mapper, RomPagesPointIntoImageAndOddSizesArePadded)
{
    auto image = makeimage({0x01, 1 << 16, 0});
    // 0xC000 + 100 bytes leave bank 3 with 100 real bytes; the loader pads the image up to 64 KiB.
    image.resize(0xC000 + 100);  // the last bank is cut short
    fixchecksums(image);
    auto& mbc = insertimage(image);
    EXPECT_NE(pages[4].data, nullptr);
    EXPECT_EQ(mbc.romalloc, 1 << 16);
    write(0x2000, 3);
    // Offset 99 is still image data holding the marker 3. Offset 100 is padding and reads the same
    // through the pages and through readrom.
    EXPECT_EQ(read(0x4000 + 99), 3);
    EXPECT_EQ(read(0x4000 + 100), 0xFF);
    EXPECT_EQ(mbc.readrom(0x4000 + 100), 0xFF);
}

TEST_F(Mapper, RamEnableFollowsEmulateSramD)
{
    for (bool emulate : {true, false}) {
        activesettings.EmulateSramD = emulate;
        insert({0x03, 1 << 16, 2});
        write(0x0000, 0x0A);
        write(0xA123, 0x5A);
        EXPECT_EQ(read(0xA123), 0x5A);
        // With EmulateSramD on, disabling hides RAM: reads give 0xFF and the 0x77 write is
        // dropped, so re-enabling shows 0x5A. With it off, RAM stays reachable and takes the 0x77.
        write(0x0000, 0x00);
        EXPECT_EQ(read(0xA123), emulate ? 0xFF : 0x5A) << emulate;
        write(0xA123, 0x77);
        write(0x0000, 0x1A);  // only the low nibble counts
        EXPECT_EQ(read(0xA123), emulate ? 0x5A : 0x77) << emulate;
    }
}

TEST_F(Mapper, NoMbcKeepsRamAsResetLeftIt)
{
    // Type 0x09 has RAM code 2 but no mapper registers, so the 0x0A write does not count as a
    // standard register write.
    insert({0x09, 1 << 15, 2});
    write(0x0000, 0x0A);
    EXPECT_EQ(read(0xA000), 0xFF);
    EXPECT_EQ(cart->mappername(), "(no_MBC)");
    EXPECT_FALSE(cart->isstandardwrite(0x0000, 0x0A));
}

TEST_F(Mapper, RamPastSmallRamReadsFF)
{
    auto& mbc = insert({0x03, 1 << 16, 1});  // 2 KiB
    write(0x0000, 0x0A);
    write(0xA7FF, 0x12);
    // 0xA800 is the first byte past 2 KiB: the write is lost and the read gives 0xFF. With a
    // single bank, rambankmask stays 0.
    write(0xA800, 0x34);
    EXPECT_EQ(read(0xA7FF), 0x12);
    EXPECT_EQ(read(0xA800), 0xFF);
    EXPECT_EQ(mbc.rambankmask(), 0);
}

TEST_F(Mapper, Mbc2StoresNibbles)
{
    auto& mbc = insert({0x06, 1 << 16, 0});
    EXPECT_EQ(mbc.ramsize, 512);
    write(0x0100, 0x0A);  // bit 8 set: not the enable register
    // RAM is still disabled, so this write does not land.
    write(0xA000, 0x05);
    EXPECT_EQ(read(0xA000), 0xFF);
    write(0x0000, 0x0A);
    write(0xA000, 0x05);
    write(0xA1FF, 0xA7);
    // Only the low nibble is stored, and the high nibble reads as ones: 0x05 gives 0xF5 and 0xA7
    // gives 0xF7.
    EXPECT_EQ(read(0xA000), 0xF5);
    EXPECT_EQ(read(0xA1FF), 0xF7);
    // The 512 cells repeat through the window; enable works below 0x4000.
    EXPECT_EQ(read(0xA200), 0xF5);
    // 0xBFFF is offset 0x1FFF, which wraps to cell 0x1FF.
    EXPECT_EQ(read(0xBFFF), 0xF7);
    // 0x3E00 has bit 8 clear, so it reaches the enable register and disables RAM.
    write(0x3E00, 0x00);
    EXPECT_EQ(read(0xA000), 0xFF);
    // The RAM window has no direct page and is served by the handler.
    EXPECT_EQ(pages[10].data, nullptr);
}

TEST_F(Mapper, Mbc5BankZeroOnlyAfterFirstWrite)
{
    auto& mbc = insert({0x19, 1 << 16, 0});
    EXPECT_FALSE(mbc.allowbank0);
    // A ROMB chunk of zero restores the register without counting as a game write, so the bank
    // stays 1.
    mbc.loadchunk({"ROMB", reinterpret_cast<const uint8_t*>("\0\0\0\0"), 4});
    EXPECT_EQ(mbc.rombank, 1);
    write(0x2000, 0);
    EXPECT_EQ(mbc.rombank, 0);
    cart->reset();
    EXPECT_TRUE(mbc.allowbank0);  // survives reset
}

TEST_F(Mapper, Mbc5RumbleMotorIsBitThree)
{
    auto& mbc = dynamic_cast<tcartmbc5rumble&>(insert({0x1E, 1 << 16, 3}));
    EXPECT_EQ(mbc.mappername(), "MBC5-rumble");
    // 0x0A is bit 3 for the motor plus 2 for the RAM bank; 0x01 clears the motor bit.
    write(0x4000, 0x0A);
    EXPECT_TRUE(mbc.rumble);
    EXPECT_EQ(mbc.rambank, 2);
    write(0x4000, 0x01);
    EXPECT_FALSE(mbc.rumble);
}

TEST_F(Mapper, CameraRegisterAreaReadsZero)
{
    auto& mbc = insert({0xFC, 1 << 20, 4});
    write(0x0000, 0x0A);
    // Bank 3 gets 0x42; selecting 0x10 then puts the register area in the RAM window.
    write(0x4000, 0x03);
    write(0xA000, 0x42);
    write(0x4000, 0x10);
    EXPECT_EQ(read(0xA000), 0x00);
    write(0xA000, 0x99);
    write(0x0000, 0x00);
    EXPECT_EQ(read(0xA000), 0x00);  // also with RAM disabled
    // Selecting 0x10 does not count as using a RAM bank. The 0x99 write reached no RAM, since bank
    // 3 still reads 0x42.
    EXPECT_EQ(mbc.highestrambank, 3);
    write(0x0000, 0x0A);
    write(0x4000, 0x03);
    EXPECT_EQ(read(0xA000), 0x42);
}

TEST_F(Mapper, Mmm01PendingBankSurvivesReset)
{
    auto& mbc = dynamic_cast<tcartmmm01&>(insert({0x0D, 1 << 18, 3}));
    // Bank 5 followed by a 0x0000 write locks onto a game whose bank 0 is 7, which is why the
    // table expects 8 at 0x4000 for the same writes.
    write(0x2000, 5);
    write(0x0000, 0);
    EXPECT_EQ(rombankat(0x0000), 7);
    EXPECT_EQ(mbc.bankof(0x1000), 7);
    // Reset unlocks and shows bank 0 again but keeps the pending bank. One more 0x0000 write then
    // locks onto 7 without rewriting 0x2000.
    cart->reset();
    EXPECT_FALSE(mbc.mbcbank0_lockedmode);
    EXPECT_EQ(rombankat(0x0000), 0);
    write(0x0000, 0);
    EXPECT_EQ(rombankat(0x0000), 7);
    write(0x0000, 0x0A);  // locked: now the RAM enable
    EXPECT_TRUE(mbc.sramenable);
}

TEST_F(Mapper, SachenRedirectsHeaderAfterFirstWrite)
{
    auto image = makeimage({0x00, 1 << 18, 0});
    // With these logo bytes the loader picks the Sachen mapper, as the test name says. 0xAB at
    // offset 0x34 of bank 2 is what the redirection should reach.
    image[0x104] = 0x7C, image[0x105] = 0xE7, image[0x106] = 0xC0, image[0x108] = 0x17;
    image[2 * 0x4000 + 0x34] = 0xAB;
    fixchecksums(image);
    auto& mbc = insertimage(image);
    EXPECT_EQ(read(0x0134), 'R');  // direct pages: no redirection yet
    // The first write to 0x0000 sets base bank 2 and swaps bank 0's direct pages for a handler.
    write(0x0000, 2);
    EXPECT_EQ(pages[0].data, nullptr);
    EXPECT_EQ(read(0x0134), 0xAB);  // byte 0x34 of bank 2
    EXPECT_EQ(read(0x0034), 0xAB);
    // 0x0234 is outside the redirected header bytes, so it shows bank 2's marker.
    EXPECT_EQ(read(0x0234), 2);
    EXPECT_EQ(rombankat(0x4000), 3);
    // BANK1 counts from the base, with 0 counted as 1: 0 gives 2 + 1 = 3, and 4 gives 2 + 4 = 6.
    write(0x2000, 0);
    EXPECT_EQ(mbc.rombank, 3);
    write(0x2000, 4);
    EXPECT_EQ(mbc.rombank, 6);
    EXPECT_EQ(mbc.ramsize, 0);
}

TEST_F(Mapper, BungRegisterModeSwitchesBankZeroAndKeepsRam)
{
    auto& mbc = dynamic_cast<tcartbung&>(insert({0xBE, 1 << 18, 0}));
    // RAM is 128 KiB, and the bank mask spans 512 banks whatever the image size.
    EXPECT_EQ(mbc.ramsize, 131072);
    EXPECT_EQ(mbc.rombankmask, 511);
    write(0x0000, 0x0A);
    write(0xA000, 0x5C);
    // 0xC0 at 0x0000 enters register mode, in which writes at 0xA000 and 0xA100 set registers
    // instead of RAM.
    write(0x0000, 0xC0);
    write(0xA000, 0xA3);
    write(0xA100, 0x04);
    EXPECT_EQ(rombankat(0x0000), 8);
    EXPECT_EQ(rombankat(0x4000), 9);
    // Leaving register mode shows RAM still holding 0x5C, so the register writes never reached
    // RAM.
    write(0x0000, 0x0A);
    EXPECT_EQ(read(0xA000), 0x5C);
    write(0x2000, 0x40);  // past the 256 KiB image
    // Bank 0x48, the base 8 plus 0x40, lies past the image's 16 banks, so ROM reads give 0xFF.
    EXPECT_EQ(read(0x4000), 0xFF);
    EXPECT_EQ(mbc.rombank, 0x48);
}

// The two halves of the bank register count from the base bank; writing
// one half keeps the other as it was written, without the base.
TEST_F(Mapper, BungBankRegisterHalvesCountFromTheBase)
{
    auto& mbc = dynamic_cast<tcartbung&>(insert({0xBE, 1 << 18, 0}));
    write(0x0000, 0xC0);
    write(0xA000, 0xA3);
    write(0xA100, 0x04);  // base bank 8
    struct tstep {
        uint16_t address;
        uint8_t value;
        int32_t bank;
    };
    // For example, 0x3000 = 1 sets the high half to 0x100, and with low half 1 and base 8 the bank
    // is 0x109. No zero-as-one rule applies, so both halves at 0 give the base, 8.
    const tstep steps[] = {
        {0x2000, 0x01, 9}, {0x3000, 0x00, 9}, {0x3000, 0x01, 0x109},
        {0x2000, 0x02, 0x10A}, {0x3000, 0x00, 0x0A}, {0x2000, 0x00, 8},
    };
    for (const tstep& s : steps) {
        write(s.address, s.value);
        EXPECT_EQ(mbc.rombank, s.bank) << std::hex << s.address << " " << int(s.value);
    }
}

TEST_F(Mapper, BungRamLockAndRamBankOffset)
{
    auto& mbc = dynamic_cast<tcartbung&>(insert({0xBE, 1 << 18, 0}));
    write(0x0000, 0xC0);
    // These writes set a RAM bank offset of 2, which rambank shows at once.
    write(0xA000, 0xA2);
    write(0xA100, 0x12);
    EXPECT_EQ(mbc.bung_rambank, 2);
    EXPECT_EQ(mbc.rambank, 2);
    write(0xA000, 0xA0);
    write(0xA100, 0x00);  // bit 7 clear locks RAM
    EXPECT_TRUE(mbc.bung_lockram);
    EXPECT_FALSE(mbc.sramenable);
    // While RAM is locked, neither the enable write nor a bank write at 0x4000 changes RAM state.
    write(0x0000, 0x0A);
    EXPECT_FALSE(mbc.sramenable);
    write(0x4000, 5);
    EXPECT_EQ(mbc.rambank, 2);
    write(0x0000, 0xC0);
    write(0xA000, 0xA0);
    // Bit 7 set unlocks. Bank 5 then lands at 5 + 2 = 7, using the offset kept from before.
    write(0xA100, 0x80);
    write(0x0000, 0x0A);
    write(0x4000, 5);
    EXPECT_EQ(mbc.rambank, 7);
}

TEST_F(Mapper, HudsonRamReadsOneWhileDisabled)
{
    // Unlike the MBC1 case with EmulateSramD off, both Hudson types read 0x01 across the whole
    // window while disabled.
    activesettings.EmulateSramD = false;
    for (uint8_t type : {0xFF, 0xFE}) {
        insert({type, 1 << 16, 2});
        EXPECT_EQ(read(0xA000), 0x01) << int(type);
        EXPECT_EQ(read(0xBFFF), 0x01) << int(type);
        write(0x0000, 0x0A);
        write(0xA000, 0x33);
        EXPECT_EQ(read(0xA000), 0x33) << int(type);
        write(0x0000, 0x00);
        EXPECT_EQ(read(0xA000), 0x01) << int(type);
    }
}

TEST_F(Mapper, FallbackNeverDisablesRam)
{
    auto& mbc = insert({0x20, 1 << 16, 2});
    EXPECT_EQ(mbc.mappername(), "pdrom");
    // Type 0x20 accepts this write with no enable and keeps RAM readable after 0x00 at 0x0000.
    write(0xA000, 0x21);
    write(0x0000, 0x00);
    EXPECT_EQ(read(0xA000), 0x21);
}

TEST_F(Mapper, StandardWriteChecks)
{
    struct tcase {
        timagespec spec;
        uint16_t address;
        uint8_t value;
        bool standard;
    };
    // The table treats a write as standard when it selects something the image or RAM has. With
    // 256 KiB (16 banks), MBC1 takes 0x0F at 0x2000 but not 0x10 or 0. MBC3 with four RAM banks
    // takes 3 at 0x4000 but not 4. 0x0B at 0x4000 is standard only for the rumble type.
    const tcase cases[] = {
        {{0x01, 1 << 18, 2}, 0x0000, 0x0A, true},  {{0x01, 1 << 18, 2}, 0x0000, 0x0B, false},
        {{0x01, 1 << 18, 2}, 0x2000, 0x0F, true},  {{0x01, 1 << 18, 2}, 0x2000, 0x10, false},
        {{0x01, 1 << 18, 2}, 0x2000, 0x00, false}, {{0x01, 1 << 20, 2}, 0x4000, 1, true},
        {{0x01, 1 << 20, 2}, 0x4000, 2, false},    {{0x01, 1 << 14, 0}, 0x4000, 3, true},
        {{0x01, 1 << 18, 2}, 0x6000, 1, true},     {{0x01, 1 << 18, 2}, 0x6000, 2, false},
        {{0x06, 1 << 18, 0}, 0x0000, 0x0F, true},  {{0x06, 1 << 18, 0}, 0x0100, 0x0F, false},
        {{0x06, 1 << 18, 0}, 0x2100, 0x0F, true},  {{0x06, 1 << 18, 0}, 0x2000, 0x01, false},
        {{0x13, 1 << 18, 3}, 0x4000, 3, true},     {{0x13, 1 << 18, 3}, 0x4000, 4, false},
        {{0x13, 1 << 18, 3}, 0x6000, 0, false},    {{0x1B, 1 << 20, 3}, 0x2000, 0x3F, true},
        {{0x1B, 1 << 20, 3}, 0x2000, 0x40, false}, {{0x1B, 8 << 20, 3}, 0x3000, 1, true},
        {{0x1B, 1 << 20, 3}, 0x3000, 1, false},    {{0x1E, 1 << 20, 3}, 0x4000, 0x0B, true},
        {{0x1B, 1 << 20, 3}, 0x4000, 0x0B, false}, {{0x20, 1 << 18, 3}, 0x4000, 3, true},
        {{0x20, 1 << 18, 3}, 0x4000, 4, false},    {{0x20, 1 << 18, 3}, 0x2000, 0, false},
        {{0xFF, 1 << 18, 3}, 0x2000, 0x0F, true},  {{0xBE, 1 << 18, 3}, 0x0000, 0x0A, false},
    };
    for (const tcase& c : cases) {
        // Each insert replaces the previous cart, so every case starts from a fresh reset.
        insert(c.spec);
        EXPECT_EQ(cart->isstandardwrite(c.address, c.value), c.standard)
            << cart->mappername() << " " << std::hex << c.address << " " << int(c.value);
    }
}

TEST_F(Mapper, PeeksLeaveWhatTheCpuSeesAlone)
{
    // RAM bank 5 gets 0x55 at 0xA010. Then RAM bank 1 and ROM bank 3 are selected, so the peeks
    // must reach banks that are not mapped.
    auto& mbc = insert({0x1B, 1 << 20, 4});
    write(0x0000, 0x0A);
    write(0x4000, 5);
    write(0xA010, 0x55);
    write(0x4000, 1);
    write(0x2000, 3);
    EXPECT_EQ(mbc.peekrom(9, 0x4002), 9);
    EXPECT_EQ(mbc.peekrom(9, 0x0002), 9);  // any window
    // 1 MiB has 64 banks, so bank 200 is past the image and reads 0xFF.
    EXPECT_EQ(mbc.peekrom(200, 0x4002), 0xFF);
    EXPECT_EQ(mbc.peekram(5, 0xA010), 0x55);
    EXPECT_EQ(mbc.rombank, 3);
    EXPECT_EQ(mbc.rambank, 1);
    // Peeking did not change the selected banks or raise highestrambank beyond the 5 reached by
    // the real write.
    EXPECT_EQ(mbc.highestrambank, 5);
    EXPECT_EQ(rombankat(0x4000), 3);
    write(0x0000, 0x00);
    // peekram follows the RAM enable and reads 0xFF once RAM is off.
    EXPECT_EQ(mbc.peekram(5, 0xA010), 0xFF);
}

TEST_F(Mapper, PeekromThroughHandlerRestoresBank)
{
    auto image = makeimage({0x00, 1 << 18, 0});
    image[0x104] = 0x7C, image[0x105] = 0xE7, image[0x106] = 0xC0, image[0x108] = 0x17;
    fixchecksums(image);
    auto& mbc = insertimage(image);
    write(0x0000, 4);  // Sachen: no direct pages from now on
    // With only a handler for ROM, peekrom has to switch banks to read. Afterwards the bank 4 + 1
    // = 5 must still be selected.
    EXPECT_EQ(mbc.peekrom(9, 0x4002), 9);
    EXPECT_EQ(mbc.rombank, 5);
    EXPECT_EQ(rombankat(0x4000), 5);
}

TEST_F(Mapper, DestroyingClearsPages)
{
    insert({0x01, 1 << 16, 0});
    cart.reset();
    // These pages cover both ROM windows and the RAM window. After destruction, neither a data
    // pointer nor a read handler may remain in any of them.
    for (int page : {0, 4, 7, 10, 11}) {
        EXPECT_EQ(pages[page].data, nullptr);
        EXPECT_EQ(pages[page].readcb, nullptr);
    }
}
