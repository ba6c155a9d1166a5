#include "cart/cartmbc2.h"

namespace {
constexpr int32_t mbc2ramsize = 512;
}

void tcartmbc2::reset()
{
    ramsize = mbc2ramsize;
    tcartmbcbase::reset();
    // Only the low nibble exists, so every read has to set the upper bits.
    setdirectram(false);
}

std::string tcartmbc2::mappername() { return "MBC2"; }

void tcartmbc2::writerom(uint16_t address, uint8_t value)
{
    // One register block across 0x0000-0x3FFF: address bit 8 chooses
    // between RAM enable and the ROM bank.
    if (address >= 0x4000)
        return;
    if (address & 0x100)
        setrombank(value & 0x0F);
    else
        ramenablewrite(value);
}

uint8_t tcartmbc2::readram(uint16_t address)
{
    if (!sramenable)
        return 0xFF;
    // The 512 cells repeat through the whole RAM window.
    uint32_t offset = (address - 0xA000u) % mbc2ramsize;
    return offset < ram.size() ? ram[offset] | 0xF0 : 0xFF;
}

void tcartmbc2::writeram(uint16_t address, uint8_t value)
{
    if (!sramenable)
        return;
    uint32_t offset = (address - 0xA000u) % mbc2ramsize;
    if (offset < ram.size())
        ram[offset] = value | 0xF0;
}

bool tcartmbc2::isstandardwrite(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        return (address & 0x100) == 0 && (value == 0x00 || value == 0x0F);
    case 0x2000:
        return (address & 0x100) != 0 && value >= 1 && value <= 15 && value <= rombankmask;
    }
    return false;
}
