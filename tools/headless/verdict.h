#pragma once
#include <cstdint>
#include <string>

class tgb;

enum class tverdictresult { none, pass, fail };

// Recognises the ways test ROMs report their result: the Fibonacci
// registers after LD B,B (or all 0x42), "Passed"/"Failed" sent over the
// serial port, and the result block at 0xA000.
class tverdict {
public:
    void serialbyte(uint8_t byte);
    // A write to cartridge RAM, seen even when the cartridge has none.
    void resultwrite(uint16_t address, uint8_t value);
    // Looks at the machine between frames.
    tverdictresult check(tgb& machine);
    const std::string& serialtext() const { return text; }

private:
    std::string text;
    tverdictresult fromserial = tverdictresult::none;
    uint8_t resultblock[4] = {};  // 0xA000-0xA003 as last written
};
