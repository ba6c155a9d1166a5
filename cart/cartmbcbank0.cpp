/*
 * Adds a separately switchable ROM bank at 0x0000-0x3FFF: rombank0 is masked to the ROM size,
 * mapped straight into the first four pages when the buffer holds it, and otherwise read through
 * readrom, with 0xFF past the image. It is saved as its own chunks beside the base state.
 */
#include "cart/cartmbcbank0.h"

#include "cart/chunkread.h"

void tcartmbcbank0::reset()
{
    tcartmbcbase::reset();
    mbcbank0_lockedmode = false;
    setrombank0(0);
}

void tcartmbcbank0::setrombank0(int32_t bank)
{
    // Masking keeps the bank inside the image: with 8 banks the mask is 7, so bank 9 becomes 1.
    rombank0 = bank & rombankmask;
    maprom();
}

void tcartmbcbank0::maprom()
{
    tcartmbcbase::maprom();
    bool direct = directrom && holdsrombank(rombank0);
    setpages(0, 4, direct ? rom.data() + size_t(rombank0) * 0x4000 : nullptr);
}

uint8_t tcartmbcbank0::readrom(uint16_t address)
{
    if (address >= 0x4000)
        return tcartmbcbase::readrom(address);
    // Bank 2 at address 0x0123 reads image offset 0x8123.
    int64_t offset = int64_t(rombank0) * 0x4000 + address;
    bool inimage = offset >= 0 && offset < romsize && size_t(offset) < rom.size();
    return inimage ? rom[size_t(offset)] : 0xFF;
}

int32_t tcartmbcbank0::bankof(uint16_t address)
{
    return address < 0x4000 ? rombank0 : tcartmbcbase::bankof(address);
}

void tcartmbcbank0::savestate(const tblockwriter& block, const tintwriter& integer)
{
    // Before the base chunks: their "ROMB" re-maps the pages when loaded.
    integer("rombank0", rombank0);
    uint8_t locked = mbcbank0_lockedmode ? 1 : 0;
    block("mbcbank0_lockedmode", &locked, 1);
    tcartmbcbase::savestate(block, integer);
}

void tcartmbcbank0::loadchunk(const tchunk& chunk)
{
    if (chunk.name == "rombank0")
        rombank0 = chunkint(chunk) & rombankmask;  // a damaged state cannot point outside
    else if (chunk.name == "mbcbank0_lockedmode")
        mbcbank0_lockedmode = chunkbool(chunk);
    else
        tcartmbcbase::loadchunk(chunk);
}
