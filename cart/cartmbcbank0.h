#pragma once
#include "cart/cartmbcbase.h"

// Cartridges that can also switch the bank seen at 0x0000-0x3FFF (multicarts
// and unlicensed mappers). Never created itself.
class tcartmbcbank0 : public tcartmbcbase {
public:
    int32_t bankof(uint16_t address) override;
    void savestate(const tblockwriter& block, const tintwriter& integer) override;
    void loadchunk(const tchunk& chunk) override;
    uint8_t readrom(uint16_t address) override;
    void reset() override;
    void maprom() override;
    virtual void setrombank0(int32_t bank);

    int32_t rombank0 = 0;
    bool mbcbank0_lockedmode = false;
};
