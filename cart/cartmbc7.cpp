/*
 * Emulates the MBC7: register writes select RAM enable, the ROM bank and the RAM bank; banks below
 * 8 use the ordinary RAM paths, while bank 8 and up turn reads into sensor and EEPROM accesses.
 * Tilt input arrives through atomics set by mbc7settilt and is sampled into tiltx and tilty on
 * axis reads.
 */
#include "cart/cartmbc7.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int32_t firstsensorbank = 8;
constexpr int32_t mbc7ramsize = 32768;
constexpr int32_t tiltcentre = 0x7FF;

// Written by the window layer's thread, read while emulating.
std::atomic<int32_t> tiltinputx{255};
std::atomic<int32_t> tiltinputy{255};

}  // namespace

void mbc7settilt(int32_t x, int32_t y)
{
    tiltinputx = std::clamp(x, 0, 511);
    tiltinputy = std::clamp(y, 0, 511);
}

void tcartmbc7::reset()
{
    ramsize = mbc7ramsize;
    tcartmbcbase::reset();
    allowbank0 = true;
}

std::string tcartmbc7::mappername() { return "MBC7"; }

void tcartmbc7::writerom(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        ramenablewrite(value);
        break;
    case 0x2000:
        setrombank(value);
        break;
    case 0x4000:
        setrambank(value);
        break;
    }
}

void tcartmbc7::setrambank(int32_t bank)
{
    // directram goes back on so peekramspan can hand out RAM bytes for ordinary banks; sensor
    // banks switch it off.
    if (bank < firstsensorbank) {
        directram = true;
        tcartmbcbase::setrambank(bank);
        return;
    }
    rambank = bank;
    directram = false;
    mapram();
}

// Every read goes through readram: the sensor window needs a handler, and
// keeping one path for both keeps bank switches cheap.
void tcartmbc7::mapram() { setpages(10, 2, nullptr); }

void tcartmbc7::sampletilt()
{
    // Reversed axes, centred near 0.
    tiltx = int16_t((511 - tiltinputx) - 255);
    tilty = int16_t((511 - tiltinputy) - 255);
}

uint8_t tcartmbc7::readsensor(uint16_t address)
{
    // Any axis read, 0x20-0x5F in the low address byte, resamples the input first.
    if ((address & 0xE0) == 0x20 || (address & 0xE0) == 0x40)
        sampletilt();
    // Level input 255 gives tilt 1 and x = 0x800; full right (511) gives -255 and x = 0x700.
    int32_t x = tiltx + tiltcentre, y = tilty + tiltcentre;
    switch (address & 0xF0) {
    case 0x20: return uint8_t(x);
    case 0x30: return uint8_t(x >> 8);
    case 0x40: return uint8_t(y);
    case 0x50: return uint8_t(y >> 8);
    case 0x80: return uint8_t(eeprom.dataout());
    case 0x00:
    case 0x10:
    case 0x60:
    case 0x70: return 0x00;
    }
    return 0xFF;
}

uint8_t tcartmbc7::readram(uint16_t address)
{
    if (rambank < firstsensorbank)
        return tcartmbcbase::readram(address);
    return readsensor(address);
}

void tcartmbc7::writeram(uint16_t address, uint8_t value)
{
    if (rambank < firstsensorbank)
        tcartmbcbase::writeram(address, value);
    else if (address == 0xA080 && ram.size() >= 512)
        eeprom.writepins(value, ram.data());
}

bool tcartmbc7::isstandardwrite(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        return value == 0x00 || value == 0x0A;
    case 0x2000:
        return value <= 127 && value <= rombankmask;
    case 0x4000:
        return value < 8 || value == 0x40;
    }
    return false;
}
