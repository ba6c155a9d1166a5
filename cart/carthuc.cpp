#include "cart/carthuc.h"

namespace {
// What the infrared port shows while RAM is off.
constexpr uint8_t hucidle = 0x01;
}

std::string tcarthuc1::mappername() { return "HuC1"; }

void tcarthuc1::writerom(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        ramenablewrite(value);
        break;
    case 0x2000:
        setrombank(value & 0x7F);
        break;
    case 0x4000:
        setrambank(value & 0x0F);
        break;
    }
}

uint8_t tcarthuc1::readram(uint16_t address)
{
    return sramenable ? tcartmbc1::readram(address) : hucidle;
}

std::string tcarthuc3::mappername() { return "HuC3"; }

uint8_t tcarthuc3::readram(uint16_t address)
{
    return sramenable ? tcartmbc3::readram(address) : hucidle;
}
