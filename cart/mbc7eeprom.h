#pragma once
#include <cstdint>

// The MBC7's serial EEPROM (256 words of 16 bits), driven one pin level at
// a time. Its words live in the cartridge RAM buffer, big-endian, so that
// the battery file and save states keep them like ordinary RAM.
class tmbc7eeprom {
public:
    // One write of the pin register: bit 7 chip select, bit 6 clock, bit 1
    // data in. `words` is the 512-byte storage.
    void writepins(uint8_t value, uint8_t* words);
    // The data-out pin: 1 ready (or the bit being read), 0 busy.
    int32_t dataout() const { return eepromdo; }

    // Protocol state (0 idle, 1 opcode, 2 address, 3 data, 4 reading out,
    // 5 write pending until the next chip select).
    int32_t chipselect = 0;
    int32_t clock = 0;
    int32_t eepromstate = 0;
    uint32_t eepromsr = 0;
    int32_t waitstart = 0;
    int32_t bitcount = 0;
    int32_t opcode = 0;
    uint32_t address = 0;
    int32_t eepromwe = 0;
    int32_t eepromdo = 0;

private:
    void chipselectrising(uint8_t* words);
    void clockrising(int32_t datain, uint8_t* words);
    void clockfalling();
    void shiftin(int32_t datain) { eepromsr = ((eepromsr << 1) | uint32_t(datain)) & 0xFFFF; }
};
