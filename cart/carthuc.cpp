/*
 * While RAM is off, reads from the Hudson mappers' RAM window give the infrared port's idle value.
 */
#include "cart/carthuc.h"

namespace {
// What the infrared port shows while RAM is off.
constexpr uint8_t hucidle = 0x01;
}

std::string tcarthuc1::mappername() { return "HuC1"; }

// HuC1 decodes writes with the MBC3 register layout, not MBC1's.
void tcarthuc1::writerom(uint16_t address, uint8_t value) { writembc3registers(address, value); }

uint8_t tcarthuc1::readram(uint16_t address)
{
    return sramenable ? tcartmbc1::readram(address) : hucidle;
}

std::string tcarthuc3::mappername() { return "HuC3"; }

uint8_t tcarthuc3::readram(uint16_t address)
{
    return sramenable ? tcartmbc3::readram(address) : hucidle;
}
