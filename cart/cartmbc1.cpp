#include "cart/cartmbc1.h"

void tcartmbc1::reset()
{
    tcartmbcbase::reset();
    // mbc1mode true is ROM banking mode: the two upper bits extend the ROM bank.
    mbc1mode = true;
}

std::string tcartmbc1::mappername() { return "MBC1"; }

void tcartmbc1::writerom(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        ramenablewrite(value);
        break;
    case 0x2000: {
        int32_t low = value & 0x1F;
        setrombank((rombank & 0x60) | (low == 0 ? 1 : low));
        break;
    }
    case 0x4000:
        if (mbc1mode)
            setrombank(((value & 3) << 5) | (rombank & 0x1F));
        else
            setrambank(value & 3);
        break;
    case 0x6000:
        switchmode(value);
        break;
    }
}

// The two upper bits move between the ROM bank and the RAM bank.
void tcartmbc1::switchmode(uint8_t value)
{
    int32_t upper = mbc1mode ? (rombank >> 5) & 3 : rambank;
    mbc1mode = (value & 1) == 0;
    if (mbc1mode) {
        setrombank((rombank & 0x1F) | (upper << 5));
        setrambank(0);
    } else {
        setrombank(rombank & 0x1F);
        setrambank(upper);
    }
}

bool tcartmbc1::isstandardwrite(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        return value == 0x00 || value == 0x0A;
    case 0x2000:
        return value >= 1 && value <= 31 && value <= rombankmask;
    case 0x4000:
        if (value > 3)
            return false;
        // Unsigned on purpose: a one-bank image (mask 0) accepts 0-3.
        if (mbc1mode)
            return value <= (static_cast<uint32_t>(rombankmask) - 1) >> 5;
        return value <= rambankmask();
    case 0x6000:
        return value <= 1;
    }
    return false;
}
