#pragma once
#include "cart/cartmbc3.h"

// The camera cartridge: an MBC3-like mapper whose RAM bank values with bit 4
// set show the camera's registers instead of RAM. No picture is captured;
// the registers read as zero and writes to them are dropped.
class tcartcamera : public tcartmbc3 {
public:
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    void writeram(uint16_t address, uint8_t value) override;
    uint8_t readram(uint16_t address) override;
    void setrambank(int32_t bank) override;

    // The rambank value that stands for the register area.
    static constexpr int32_t registerbank = 16;
};
