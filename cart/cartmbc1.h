#pragma once
#include "cart/cartmbcbase.h"

// MBC1: five low ROM bank bits at 0x2000, two more bits at 0x4000 that go to
// the ROM bank or the RAM bank depending on the mode chosen at 0x6000.
// 0x0000-0x3FFF always shows bank 0.
class tcartmbc1 : public tcartmbcbase {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    void reset() override;

private:
    void switchmode(uint8_t value);
};
