/*
 * Decodes MBC5 register writes by address range into RAM enable, the low and high parts of the
 * nine-bit ROM bank, and the RAM bank; the rumble variant takes bit 3 of a RAM bank write as its
 * motor flag and clears it before passing the write on.
 */
#include "cart/cartmbc5.h"

std::string tcartmbc5::mappername() { return "MBC5"; }

void tcartmbc5::writerom(uint16_t address, uint8_t value)
{
    // Before any register write the chip behaves like older mappers and
    // maps bank 1 for a request of bank 0; never switched back.
    allowbank0 = true;
    if (address < 0x2000) {
        ramenablewrite(value);
    } else if (address < 0x3000) {
        // rombankreg keeps the unmasked value, so the high bit written at 0x3000 survives a later
        // low-byte write: bank 0x1FF, then 0x05 at 0x2000, gives 0x105.
        setrombank(value | (rombankreg & 0x100));
    } else if (address < 0x4000) {
        setrombank((rombankreg & 0xFF) | ((value & 1) << 8));
    } else if (address < 0x6000) {
        setrambank(value & 0x0F);
    }
}

bool tcartmbc5::isstandardwrite(uint16_t address, uint8_t value)
{
    if (address < 0x2000)
        return value == 0x00 || value == 0x0A;
    if (address < 0x3000)
        return (value | (rombank & 0x100)) <= rombankmask;
    if (address < 0x4000)
        return ((value << 8) | (rombank & 0xFF)) <= rombankmask;
    if (address < 0x6000)
        return value <= 15 && value <= rambankmask();
    return false;
}

std::string tcartmbc5rumble::mappername() { return tcartmbc5::mappername() + "-rumble"; }

void tcartmbc5rumble::writerom(uint16_t address, uint8_t value)
{
    if (address >= 0x4000 && address < 0x6000) {
        rumble = (value & 0x08) != 0;
        value &= 0x07;
    }
    tcartmbc5::writerom(address, value);
}

bool tcartmbc5rumble::isstandardwrite(uint16_t address, uint8_t value)
{
    if (address >= 0x4000 && address < 0x6000)
        value &= ~0x08;
    return tcartmbc5::isstandardwrite(address, value);
}
