#pragma once
#include "cart/cartmbcbase.h"

// MBC5: a nine-bit ROM bank split over 0x2000 and 0x3000, bank 0 selectable
// at 0x4000-0x7FFF once the program has written any register.
class tcartmbc5 : public tcartmbcbase {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
};

// MBC5 with a rumble motor on bit 3 of the RAM bank register.
class tcartmbc5rumble : public tcartmbc5 {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;

    // Motor on; a front end may read it to shake a controller.
    bool rumble = false;
};
