#include "cart/cartgeneric.h"

std::string tcartgeneric::mappername() { return "pdrom"; }

void tcartgeneric::reset()
{
    tcartmbcbase::reset();
    setsramenable(true);
}

void tcartgeneric::writerom(uint16_t address, uint8_t value)
{
    // mbc1mode starts false: an 8-bit ROM bank at 0x2000 and a RAM bank at
    // 0x4000, until the program asks for MBC1 ROM banking at 0x6000.
    switch (address & 0xE000) {
    case 0x2000:
        if (mbc1mode)
            setrombank((value & 0x1F) | (rombank & 0xE0));
        else
            setrombank(value);
        break;
    case 0x4000:
        if (mbc1mode)
            setrombank(((value & 3) << 5) | (rombank & 0x1F));
        else
            setrambank(value);
        break;
    case 0x6000:
        mbc1mode = (value & 1) == 0;
        break;
    }
}

bool tcartgeneric::isstandardwrite(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        return value == 0x00 || value == 0x0A;
    case 0x2000:
        return value >= 1 && value <= rombankmask;
    case 0x4000:
        return value < ramsize / 8192;
    case 0x6000:
        return value <= 1;
    }
    return false;
}
