#include "cart/cartbung.h"

#include "cart/chunkread.h"

namespace {
constexpr size_t bungromspace = 8 * 1024 * 1024;
}

void tcartbung::reset()
{
    // The whole flash is addressable; banks past the image read 0xFF.
    if (rom.size() < bungromspace)
        rom.resize(bungromspace, 0xFF);
    ramsize = 131072;
    tcartmbcbank0::reset();
    rombankmask = 511;
    allowbank0 = true;
}

std::string tcartbung::mappername() { return "bung"; }

void tcartbung::writerom(uint16_t address, uint8_t value)
{
    if (address < 0x2000) {
        bung_mode = value == 0xC0;
        setsramenable((value & 0x0F) == 0x0A && !bung_lockram);
    } else if (address < 0x4000) {
        // The bank register counts from the base bank; the bank last set
        // already holds that base, so it is taken off before a half of the
        // register is replaced.
        uint32_t reg = rombankreg - uint32_t(rombank0);
        if (address < 0x3000)
            reg = value | (reg & 0x100);
        else
            reg = (reg & 0xFF) | ((value & 1) << 8);
        setrombank(int32_t(reg) + rombank0);
    } else if (address < 0x6000) {
        if (!bung_lockram)
            setrambank(value + bung_rambank);
    }
}

void tcartbung::writeram(uint16_t address, uint8_t value)
{
    if (!bung_mode) {
        if (!bung_lockram)
            tcartmbcbank0::writeram(address, value);
        return;
    }
    // Register mode: 0xA000 picks a register, 0xA100 writes it; RAM itself
    // is left alone.
    if (address == 0xA000)
        bung_reg = value;
    else if (address == 0xA100)
        writeregister(value);
}

void tcartbung::writeregister(uint8_t value)
{
    switch (bung_reg) {
    case 0xA0:
        bung_lockram = (value & 0x80) == 0;
        if (bung_lockram)
            setsramenable(false);
        break;
    case 0xA2:
        bung_rambank = value & 0x0F;
        setrambank(bung_rambank + rambank);
        break;
    case 0xA3:
        setrombank0(value * 2);
        setrombank(rombank0 + 1);
        break;
    }
}

void tcartbung::savestate(const tblockwriter& block, const tintwriter& integer)
{
    uint8_t mode = bung_mode ? 1 : 0, lock = bung_lockram ? 1 : 0;
    block("bung_mode", &mode, 1);
    block("bung_reg", &bung_reg, 1);
    block("bung_lockram", &lock, 1);
    block("bung_rambank", &bung_rambank, 1);
    tcartmbcbank0::savestate(block, integer);
}

void tcartbung::loadchunk(const tchunk& chunk)
{
    if (chunk.name == "bung_mode")
        bung_mode = chunkbool(chunk);
    else if (chunk.name == "bung_reg")
        bung_reg = chunkbyte(chunk);
    else if (chunk.name == "bung_lockram")
        bung_lockram = chunkbool(chunk);
    else if (chunk.name == "bung_rambank")
        bung_rambank = chunkbyte(chunk);
    else
        tcartmbcbank0::loadchunk(chunk);
}
