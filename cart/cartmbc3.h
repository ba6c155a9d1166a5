#pragma once
#include "cart/cartmbcbase.h"

// MBC3 without its clock: seven ROM bank bits, four RAM bank bits.
class tcartmbc3 : public tcartmbcbase {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
};
