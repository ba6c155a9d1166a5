#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The arithmetic shared by every place an address, a value or an operand is
// typed: numbers ("$" or "0x" hexadecimal, "%" binary, "#" decimal, bare
// digits hexadecimal), names, unary - + ~ !, binary * / % << >> & | ^ + -
// and the comparisons = == != <> < > <= >= (1 or 0), as rgbasm ranks them.
// "[x]" reads the byte at x; "(x)" does too unless `parengroup`, when it
// groups. Values are 64-bit and wrap; nothing overflows.
struct texprcontext {
    // The value of a name, or none for a name it does not know.
    std::function<std::optional<uint64_t>(std::string_view name)> name;
    // The byte at an address 0-FFFF; empty: memory cannot be read here.
    std::function<uint8_t(uint16_t address)> memory;
    bool parengroup = false;
};

struct texprresult {
    uint64_t value = 0;
    bool comparison = false;  // the outermost operator compared
};

// Parses in one pass, left to right, with nesting limited to `maxnesting`
// levels of brackets and unary operators. Throws std::runtime_error with a
// short text naming the fault ("unknown label: X", "no closing bracket").
texprresult evaluateexpression(std::string_view text, const texprcontext& context);

constexpr int maxnesting = 256;

// A bare run of hexadecimal digits: the one form whose meaning depends on
// the reader's base.
bool barehexnumber(std::string_view text);
