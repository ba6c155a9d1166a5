#pragma once
#include "cart/cartmbcbase.h"

// MBC1: two bank registers and a mode bit, wired as the chip does it. BANK1
// (0x2000) holds five bits and never holds 0: a written 0 in those five bits
// becomes 1 before any masking by the ROM size. BANK2 (0x4000) holds two
// bits; they always sit above BANK1 for 0x4000-0x7FFF, and in mode 1
// (`mbc1mode` false) they also select the RAM bank and the ROM bank shown at
// 0x0000-0x3FFF. Multicart boards (several games on one 8 Mbit image) wire
// BANK2 one bit lower and use only four bits of BANK1.
class tcartmbc1 : public tcartmbcbase {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    void mapbank0() override;
    void savestate(const tblockwriter& block, const tintwriter& integer) override;
    void loadchunk(const tchunk& chunk) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    uint8_t readrom(uint16_t address) override;
    void reset() override;

    uint8_t mbc1bank1 = 1;
    uint8_t mbc1bank2 = 0;
    bool multicart = false;

private:
    int32_t bank0window() const;
    void applybanks();
    bool detectmulticart() const;
};
