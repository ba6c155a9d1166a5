#include "cart/cartsachen.h"

std::string tcartsachen::mappername() { return "Sachen"; }

void tcartsachen::writerom(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        // The header redirection needs every ROM read to come to readrom.
        directrom = false;
        setrombank0(value);
        setrombank(value + 1);
        break;
    case 0x2000:
        setrombank(rombank0 + (value == 0 ? 1 : value));
        break;
    case 0x4000:
        setrambank(value & 0x0F);
        break;
    }
}

uint8_t tcartsachen::readrom(uint16_t address)
{
    if ((address & 0xFF00) == 0x0100)
        address -= 0x100;
    return tcartmbcbank0::readrom(address);
}
