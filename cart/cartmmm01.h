#pragma once
#include "cart/cartmbcbank0.h"

// MMM01 multicart: starts unlocked with the menu in bank 0; the menu picks a
// game's first bank through 0x2000 and locks the mapper with a write to
// 0x0000, after which it acts like MBC1 inside the game's banks.
class tcartmmm01 : public tcartmbcbank0 {
public:
    void savestate(const tblockwriter& block, const tintwriter& integer) override;
    void loadchunk(const tchunk& chunk) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;

    // Survives resets, so that a reset returns to the game that was chosen.
    int32_t mmm01_pendingbank0 = 0;
};
