/*
 * An MBC3 that keeps five bits of the RAM bank value, where bit 4 selects the register area:
 * rambank then holds registerbank, reads give 0x00 and writes are dropped.
 */
#include "cart/cartcamera.h"

std::string tcartcamera::mappername() { return "GB_Camera"; }

void tcartcamera::writerom(uint16_t address, uint8_t value)
{
    if ((address & 0xE000) == 0x4000)
        setrambank(value & 0x1F);
    else
        tcartmbc3::writerom(address, value);
}

void tcartcamera::setrambank(int32_t bank)
{
    if (bank & 0x10) {
        // Registers need a handler; highestrambank is about RAM only.
        directram = false;
        // The bank is masked to 0-15 on the RAM path, so 16 never names a RAM bank.
        rambank = registerbank;
        mapram();
        return;
    }
    directram = true;
    tcartmbc3::setrambank(bank & 0x0F);
}

uint8_t tcartcamera::readram(uint16_t address)
{
    if (rambank == registerbank)
        return 0x00;
    return tcartmbc3::readram(address);
}

void tcartcamera::writeram(uint16_t address, uint8_t value)
{
    if (rambank != registerbank)
        tcartmbc3::writeram(address, value);
}
