#pragma once
#include <array>
#include <cstdint>
#include <string>

// The one table of instruction templates behind the disassembler, the
// assembler and instruction lengths. "nn" stands for an operand byte,
// "nnnn" for a 16-bit operand; undefined opcodes are "-", 0xCB is "-CB".
extern const char* const opcodenames[512];
// Register name of 0xFF00 + offset (offset 0-0x7F), empty where there is none.
const char* ioregname(int offset);
// Machine cycles per instruction, conditional branches not taken.
extern const uint8_t opcycles[256];
uint8_t cbcycles(uint8_t op);

// Tables derived from the templates, in the case the display settings ask for.
struct topcodetables {
    std::array<std::string, 256> opprefix;  // up to the placeholder, mnemonic padded to 5
    std::array<std::string, 256> opsuffix;  // after the placeholder
    std::array<std::string, 256> cbnames;
    std::array<uint8_t, 256> oplength{};
    std::array<uint8_t, 256> opbranch{};  // 1 CALL/JP/JR, 2 RST
    std::array<std::string, 256> hexbyte;
    bool lowercase = false;
    // rgbasm's forms ("ldh [$44],a", "ld a,[hl+]", "add a,b"); numbers
    // then carry `hexmark` ("$") before their digits.
    bool rgbds = false;
    std::string hexmark;

    std::string hexword(uint16_t value) const { return hexbyte[value >> 8] + hexbyte[value & 0xFF]; }
};

void buildoptables(topcodetables& tables, bool lowercase, bool hexlower, bool rgbds = false);
// A template as rgbasm writes it: "LD (FF00+nn),A" is "LDH [nn],A".
std::string rgbdstemplate(int index);
