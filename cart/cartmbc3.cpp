/*
 * Routes writes to the shared MBC3 register decoder and judges which register writes look
 * ordinary.
 */
#include "cart/cartmbc3.h"

std::string tcartmbc3::mappername() { return "MBC3"; }

void tcartmbc3::writerom(uint16_t address, uint8_t value) { writembc3registers(address, value); }

bool tcartmbc3::isstandardwrite(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        return value == 0x00 || value == 0x0A;
    case 0x2000:
        return value >= 1 && value <= 127 && value <= rombankmask;
    case 0x4000:
        // 32 KiB of RAM gives 4 banks, so values 0-3 pass; with no RAM no value passes.
        return value <= 15 && value < ramsize / 8192;
    }
    return false;
}
