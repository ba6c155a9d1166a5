#include "cart/cartmbc1.h"

#include <algorithm>

#include "cart/chunkread.h"

namespace {

// The logo every game's header carries at 0x104; a multicart image holds
// one at the start of each 256 KiB game.
constexpr uint8_t logostart[8] = {0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B};
constexpr int32_t multicartsize = 0x100000;

}  // namespace

void tcartmbc1::reset()
{
    multicart = detectmulticart();
    mbc1bank1 = 1;
    mbc1bank2 = 0;
    tcartmbcbase::reset();
    // mbc1mode true is mode 0: BANK2 only extends the 0x4000-0x7FFF bank.
    mbc1mode = true;
    // BANK1 already turned 0 into 1; any bank the wiring makes is valid.
    allowbank0 = true;
    applybanks();
}

std::string tcartmbc1::mappername() { return "MBC1"; }

bool tcartmbc1::detectmulticart() const
{
    if (romsize != multicartsize || rom.size() < size_t(multicartsize))
        return false;
    const int32_t second = 0x40000 + 0x104;
    return std::equal(std::begin(logostart), std::end(logostart), rom.begin() + second);
}

// The ROM bank 0x0000-0x3FFF shows: BANK2 in mode 1, else bank 0.
int32_t tcartmbc1::bank0window() const
{
    if (mbc1mode)
        return 0;
    return (mbc1bank2 << (multicart ? 4 : 5)) & rombankmask;
}

void tcartmbc1::applybanks()
{
    int shift = multicart ? 4 : 5;
    int low = multicart ? (mbc1bank1 & 0x0F) : mbc1bank1;
    setrombank((mbc1bank2 << shift) | low);
    setrambank(mbc1mode ? 0 : mbc1bank2);
    mapbank0();
}

void tcartmbc1::mapbank0()
{
    int32_t bank = bank0window();
    setpages(0, 4, holdsrombank(bank) ? rom.data() + size_t(bank) * 0x4000 : nullptr);
}

uint8_t tcartmbc1::readrom(uint16_t address)
{
    if (address >= 0x4000)
        return tcartmbcbase::readrom(address);
    int64_t offset = int64_t(bank0window()) * 0x4000 + address;
    return offset < romsize && size_t(offset) < rom.size() ? rom[size_t(offset)] : 0xFF;
}

void tcartmbc1::writerom(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        ramenablewrite(value);
        return;
    case 0x2000:
        mbc1bank1 = static_cast<uint8_t>(std::max(value & 0x1F, 1));
        break;
    case 0x4000:
        mbc1bank2 = value & 3;
        break;
    case 0x6000:
        mbc1mode = (value & 1) == 0;
        break;
    }
    applybanks();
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

void tcartmbc1::savestate(const tblockwriter& block, const tintwriter& integer)
{
    tcartmbcbase::savestate(block, integer);
    uint8_t registers[2] = {mbc1bank1, mbc1bank2};
    block("mbc1banks", registers, sizeof registers);
}

// States written before "mbc1banks" existed carry only the combined banks;
// the registers are derived from them until the chunk itself arrives.
void tcartmbc1::loadchunk(const tchunk& chunk)
{
    if (chunk.name == "mbc1banks") {
        uint8_t registers[2];
        chunkblock(chunk, registers, sizeof registers);
        mbc1bank1 = static_cast<uint8_t>(std::max(registers[0] & 0x1F, 1));
        mbc1bank2 = registers[1] & 3;
    } else if (chunk.name == "ROMB") {
        int32_t bank = chunkint(chunk);
        mbc1bank1 = static_cast<uint8_t>(std::max(bank & 0x1F, 1));
        if (mbc1mode)
            mbc1bank2 = (bank >> 5) & 3;
    } else if (chunk.name == "SRMB") {
        int32_t bank = chunkint(chunk);
        if (!mbc1mode)
            mbc1bank2 = bank & 3;
    } else {
        tcartmbcbase::loadchunk(chunk);
        if (chunk.name != "mbc1mode")
            return;
    }
    applybanks();
}
