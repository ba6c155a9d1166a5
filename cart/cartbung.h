#pragma once
#include "cart/cartmbcbank0.h"

// Bung flash cartridge (header type 0xBE): 8 MiB of ROM space, 128 KiB of
// RAM, MBC5-style banking offset by a switchable bank 0, and a register mode
// (0xC0 written to 0x0000) in which the RAM window addresses its registers.
class tcartbung : public tcartmbcbank0 {
public:
    void savestate(const tblockwriter& block, const tintwriter& integer) override;
    void loadchunk(const tchunk& chunk) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    void writeram(uint16_t address, uint8_t value) override;
    void reset() override;

    bool bung_mode = false;
    uint8_t bung_reg = 0;
    bool bung_lockram = false;
    uint8_t bung_rambank = 0;

private:
    void writeregister(uint8_t value);
};
