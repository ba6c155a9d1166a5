#include "cart/cartmmm01.h"

#include "cart/chunkread.h"

std::string tcartmmm01::mappername() { return "MMM01"; }

void tcartmmm01::writerom(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        if (mbcbank0_lockedmode) {
            ramenablewrite(value);
        } else {
            mbcbank0_lockedmode = true;
            setrombank0(mmm01_pendingbank0);
            setrombank(rombank0 + 1);
        }
        break;
    case 0x2000:
        if (mbcbank0_lockedmode)
            setrombank(rombank0 + (value == 0 ? 1 : value & 0x7F));
        else
            mmm01_pendingbank0 = value + 2;
        break;
    case 0x4000:
        if (mbcbank0_lockedmode)
            setrambank(value & 0x0F);
        break;
    }
}

void tcartmmm01::savestate(const tblockwriter& block, const tintwriter& integer)
{
    integer("mmm01_pendingbank0", mmm01_pendingbank0);
    tcartmbcbank0::savestate(block, integer);
}

void tcartmmm01::loadchunk(const tchunk& chunk)
{
    if (chunk.name == "mmm01_pendingbank0")
        mmm01_pendingbank0 = chunkint(chunk);
    else
        tcartmbcbank0::loadchunk(chunk);
}
