#pragma once
#include "cart/cartmbcbase.h"

// MBC2: 512 half-bytes of built-in RAM and a four-bit ROM bank register;
// address bit 8 tells the RAM enable register from the bank register.
class tcartmbc2 : public tcartmbcbase {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    void writeram(uint16_t address, uint8_t value) override;
    uint8_t readram(uint16_t address) override;
    void reset() override;
};
