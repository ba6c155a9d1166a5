#pragma once
#include "cart/cartmbc1.h"
#include "cart/cartmbc3.h"

// Hudson's mappers. Their RAM window is shared with an infrared port that
// reads 0x01 while RAM is off, so RAM can be disabled even when EmulateSramD
// is off.
class tcarthuc1 : public tcartmbc1 {
public:
    tcarthuc1() { forcesramdisable = true; }
    // Its banks are plain registers, saved as the base saves them.
    void savestate(const tblockwriter& block, const tintwriter& integer) override
    {
        tcartmbcbase::savestate(block, integer);
    }
    void loadchunk(const tchunk& chunk) override { tcartmbcbase::loadchunk(chunk); }
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    uint8_t readram(uint16_t address) override;
};

class tcarthuc3 : public tcartmbc3 {
public:
    tcarthuc3() { forcesramdisable = true; }
    std::string mappername() override;
    uint8_t readram(uint16_t address) override;
};
