#pragma once
#include "cart/cartmbcbase.h"
#include "cart/mbc7eeprom.h"

// The tilt sensor's input, shared by every MBC7 cartridge. x and y run from
// 0 (left, top) to 511 (right, bottom), 255 being level. The window layer
// sets it from the mouse position (x = cursor X * 511 / screen width) or a
// controller (x = axis * 511 / 65535, or 255 when it cannot be read); the
// headless runner sets it directly. Starts level.
void mbc7settilt(int32_t x, int32_t y);

// MBC7: ROM banking, a two-axis tilt sensor and a serial EEPROM, both read
// through RAM bank values 8 and up. The EEPROM takes the first 512 bytes of
// the 32 KiB RAM buffer, so it is saved like RAM.
class tcartmbc7 : public tcartmbcbase {
public:
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    void writeram(uint16_t address, uint8_t value) override;
    uint8_t readram(uint16_t address) override;
    void reset() override;
    void mapram() override;
    void setrambank(int32_t bank) override;

    int16_t tiltx = 0;
    int16_t tilty = 0;
    tmbc7eeprom eeprom;

private:
    void sampletilt();
    uint8_t readsensor(uint16_t address);
};
