#pragma once
#include "cart/cartmbcbase.h"

// The fallback for unknown cartridge types, for headers that claim no
// mapper on images that need one, and for the broken-cartridge
// troubleshooting mode: a forgiving mapper that understands the common
// MBC1-style writes and never disables RAM.
class tcartgeneric : public tcartmbcbase {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    void reset() override;
};
