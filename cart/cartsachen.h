#pragma once
#include "cart/cartmbcbank0.h"

// Sachen's unlicensed mapper: any write to 0x0000-0x1FFF picks the bank pair
// of a game, and from then on the header area 0x0100-0x01FF reads from
// 0x0000-0x00FF (the cartridge scrambles it to pass the boot ROM's logo
// check while the real game sits elsewhere).
class tcartsachen : public tcartmbcbank0 {
public:
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    uint8_t readrom(uint16_t address) override;
};
