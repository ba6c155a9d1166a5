#include "cheats/cheatcode.h"

#include <cctype>
#include <cstdio>

namespace {

int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The number the characters at the given 1-based positions form.
int32_t digitsat(const std::string& code, std::initializer_list<int> positions)
{
    int32_t n = 0;
    for (int p : positions)
        n = n << 4 | hexdigit(code[static_cast<size_t>(p - 1)]);
    return n;
}

uint8_t rotateright2(uint8_t x) { return static_cast<uint8_t>(x >> 2 | x << 6); }
uint8_t rotateleft2(uint8_t x) { return static_cast<uint8_t>(x << 2 | x >> 6); }

char digitchar(int n) { return "0123456789ABCDEF"[n & 15]; }

}  // namespace

std::string normalizecode(const std::string& text, std::string* reason)
{
    std::string digits;
    for (char c : text) {
        char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == ' ' || upper == '-')
            continue;
        if (hexdigit(upper) < 0) {
            if (reason)
                *reason = std::string("\"") + c + "\" is not a hexadecimal digit";
            return {};
        }
        digits += upper;
    }
    switch (digits.size()) {
    case 6: return digits.substr(0, 3) + "-" + digits.substr(3);
    case 8: return digits;
    case 9: return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
    default:
        if (reason)
            *reason = "a code has 6 or 9 digits (Game Genie) or 8 (GameShark), not " +
                      std::to_string(digits.size());
        return {};
    }
}

void parsecode(tcheat& cheat)
{
    const std::string& code = cheat.code;
    if (code.size() == 8) {
        cheat.isram = true;
        cheat.value = digitsat(code, {3, 4});
        cheat.address = digitsat(code, {7, 8, 5, 6});
        cheat.compare = -1;
        return;
    }
    cheat.isram = false;
    cheat.value = digitsat(code, {1, 2});
    cheat.address = (digitsat(code, {7, 3, 5, 6}) & 0x7FFF) ^ 0x7000;
    if (code.size() == 11) {
        uint8_t x = static_cast<uint8_t>(digitsat(code, {9, 11}));
        cheat.compare = rotateright2(static_cast<uint8_t>(x ^ 0xFF)) ^ 0x45;
    } else {
        cheat.compare = -1;
    }
}

std::string encodecode(int32_t address, int32_t compare, int32_t value, bool& isram)
{
    char text[16];
    if (address > 0x7FFF) {
        isram = true;
        std::snprintf(text, sizeof text, "01%02X%02X%02X", value & 0xFF, address & 0xFF, (address >> 8) & 0xFF);
        return text;
    }
    isram = false;
    std::snprintf(text, sizeof text, "%02X%c-%c%c%c", value & 0xFF, digitchar(address >> 8), digitchar(address >> 4),
                  digitchar(address), digitchar(15 - (address >> 12)));
    std::string code = text;
    if (compare >= 0) {
        uint8_t y = static_cast<uint8_t>(rotateleft2(static_cast<uint8_t>(compare ^ 0x45)) ^ 0xFF);
        code += '-';
        code += digitchar(y >> 4);
        code += digitchar((y >> 4) ^ 8);
        code += digitchar(y);
    }
    return code;
}
