/*
 * Exercises the MBC7 cartridge: its tilt sensor readings and the serial EEPROM driven pin by pin
 * through 0xA080. The fixture inserts a type 0x22 cart with a 512 KiB ROM and writes 0x0A to
 * 0x0000 and 0x40 to 0x4000 to open the window. It then builds EEPROM commands from single clock
 * pulses, and bit 0 of a read at 0xA080 carries the data-out and ready level.
 */
#include "cart/cartmbc7.h"

#include <gtest/gtest.h>

#include "cartfixture.h"

namespace {

class Mbc7 : public tcarttest {
protected:
    tcartmbc7& insertmbc7()
    {
        auto& mbc = dynamic_cast<tcartmbc7&>(insert({0x22, 1 << 19, 0}));
        write(0x0000, 0x0A);
        write(0x4000, 0x40);
        return mbc;
    }
    // The high byte sits 0x10 above the low one, so 0xA020/0xA030 give X and 0xA040/0xA050 give Y.
    int tilt(uint16_t low) { return read(low) | read(uint16_t(low + 0x10)) << 8; }

    // Pin levels: chip select, clock, data in.
    void pins(int cs, int clk, int di) { write(0xA080, uint8_t(cs << 7 | clk << 6 | di << 1)); }
    // Sets di with the clock low, then raises the clock, so each bit is taken on the rising edge.
    void clockbit(int di)
    {
        pins(1, 0, di);
        pins(1, 1, di);
    }
    // Chip select cycle, start bit, two opcode bits and eight address bits.
    void command(int opcode, uint8_t address)
    {
        pins(0, 0, 0);
        pins(1, 0, 0);
        clockbit(1);
        clockbit(opcode >> 1);
        clockbit(opcode & 1);
        for (int bit = 7; bit >= 0; bit--)
            clockbit((address >> bit) & 1);
    }
    void data16(uint16_t value)
    {
        for (int bit = 15; bit >= 0; bit--)
            clockbit((value >> bit) & 1);
    }
    void writeword(uint8_t address, uint16_t value)
    {
        command(1, address);
        data16(value);
        pins(0, 0, 0);
        pins(1, 0, 0);  // the write takes place at this chip select
    }
    uint16_t readword(uint8_t address)
    {
        command(2, address);
        // One more clock starts the transfer; then each falling clock edge
        // puts the next bit out, highest first.
        pins(1, 0, 0);
        pins(1, 1, 0);
        uint16_t value = 0;
        for (int bit = 0; bit < 16; bit++) {
            pins(1, 0, 0);
            value = uint16_t(value << 1 | (read(0xA080) & 1));
            pins(1, 1, 0);
        }
        return value;
    }
    // Opcode 0 with top address bits 11 enables writes and with 00 disables them; the bulk tests
    // use 01 for write-all and 10 for erase-all.
    void enablewrites(bool on) { command(0, on ? 0xC0 : 0x00); }
};

}  // namespace

TEST_F(Mbc7, TiltAxesAreReversedAroundCentre)
{
    insertmbc7();
    struct tcase {
        int x, y;
        int readx, ready;
    };
    // The reading is 0x800 plus 255 minus the input after clamping to 0..511: an input of 0 gives
    // 0x8FF, 511 gives 0x700, -50 clamps to 0 and 9999 to 511.
    const tcase cases[] = {
        {255, 255, 0x800, 0x800},
        {0, 511, 0x8FF, 0x700},
        {511, 0, 0x700, 0x8FF},
        {-50, 9999, 0x8FF, 0x700},  // clamped to the sensor's range
    };
    for (const tcase& c : cases) {
        mbc7settilt(c.x, c.y);
        EXPECT_EQ(tilt(0xA020), c.readx) << c.x;
        EXPECT_EQ(tilt(0xA040), c.ready) << c.y;
    }
}

TEST_F(Mbc7, EachSensorReadSamplesAnew)
{
    insertmbc7();
    // The sensor is read at each access with no latch step, so a new tilt shows on the very next
    // read.
    EXPECT_EQ(read(0xA020), 0x00);
    mbc7settilt(0, 255);
    EXPECT_EQ(read(0xA020), 0xFF);
}

TEST_F(Mbc7, SensorWindowLayout)
{
    insertmbc7();
    // Other offsets read 0 in the 0xA000 block and 0xFF in the 0xB000 block, and page 10 has no
    // data pointer, so every read goes through the handler.
    for (uint16_t low : {0x00, 0x10, 0x60, 0x70})
        EXPECT_EQ(read(uint16_t(0xA000 + low)), 0x00) << low;
    for (uint16_t low : {0x90, 0xA0, 0xF0})
        EXPECT_EQ(read(uint16_t(0xB000 + low)), 0xFF) << low;
    EXPECT_EQ(pages[10].data, nullptr);
}

TEST_F(Mbc7, RamSizeAndBankZero)
{
    auto& mbc = insertmbc7();
    // 32 KiB of RAM; writing 0 to 0x2000 gives ROM bank 0 rather than 1. Of the writes checked,
    // only 0x40 to 0x4000 counts as standard.
    EXPECT_EQ(mbc.ramsize, 32768);
    write(0x2000, 0);
    EXPECT_EQ(mbc.rombank, 0);
    EXPECT_TRUE(mbc.isstandardwrite(0x4000, 0x40));
    EXPECT_FALSE(mbc.isstandardwrite(0x4000, 0x08));
    EXPECT_FALSE(mbc.isstandardwrite(0x6000, 0));
}

TEST_F(Mbc7, EepromWritesOnlyAfterWriteEnable)
{
    auto& mbc = insertmbc7();
    // Writes are still disabled here, so this word is not stored.
    writeword(0x12, 0xBEEF);
    EXPECT_NE(readword(0x12), 0xBEEF);
    enablewrites(true);
    writeword(0x12, 0xBEEF);
    EXPECT_EQ(read(0xA080), 1);  // ready again
    EXPECT_EQ(readword(0x12), 0xBEEF);
    EXPECT_EQ(mbc.ram[0x24], 0xBE);  // word n at bytes 2n (high) and 2n+1
    EXPECT_EQ(mbc.ram[0x25], 0xEF);
    enablewrites(false);
    writeword(0x12, 0x1234);
    EXPECT_EQ(readword(0x12), 0xBEEF);
}

TEST_F(Mbc7, EepromBusyUntilChipSelect)
{
    insertmbc7();
    enablewrites(true);
    command(1, 0x01);
    data16(0x0F0F);
    // Until the closing chip select, bit 0 reads 0 for busy.
    EXPECT_EQ(read(0xA080), 0);
    pins(0, 0, 0);
    pins(1, 0, 0);
    EXPECT_EQ(read(0xA080), 1);
}

TEST_F(Mbc7, EepromEraseAndBulkCommands)
{
    auto& mbc = insertmbc7();
    enablewrites(true);
    writeword(3, 0x1111);
    // Erase, write-all and erase-all each take effect at the closing chip select and leave erased
    // words at 0xFFFF. ram[511] is the last byte of the 256 words, so erase-all reaches the end.
    command(3, 3);  // erase one word
    data16(0);
    pins(0, 0, 0);
    pins(1, 0, 0);
    EXPECT_EQ(readword(3), 0xFFFF);

    command(0, 0x40);  // write all
    data16(0xA55A);
    pins(0, 0, 0);
    pins(1, 0, 0);
    EXPECT_EQ(readword(0), 0xA55A);
    EXPECT_EQ(readword(255), 0xA55A);

    command(0, 0x80);  // erase all
    data16(0);
    pins(0, 0, 0);
    pins(1, 0, 0);
    EXPECT_EQ(readword(0x80), 0xFFFF);
    EXPECT_EQ(readword(0), 0xFFFF);
    EXPECT_EQ(mbc.ram[511], 0xFF);
}

TEST_F(Mbc7, BatteryFileIsWholeRamWithEepromFirst)
{
    std::string base = (tempdir() / "tilt").string();
    auto& first = insertmbc7();
    first.setfilebase(base);
    enablewrites(true);
    writeword(0, 0x4B49);
    first.savebattery();
    EXPECT_EQ(std::filesystem::file_size(base + ".sav"), 32768u);

    // Inserted directly rather than through insertmbc7, so the window is opened again after
    // loadbattery.
    auto& second = dynamic_cast<tcartmbc7&>(insert({0x22, 1 << 19, 0}));
    second.setfilebase(base);
    second.loadbattery();
    write(0x0000, 0x0A);
    write(0x4000, 0x40);
    EXPECT_EQ(readword(0), 0x4B49);
}
