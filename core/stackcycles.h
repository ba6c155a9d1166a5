#pragma once
#include <array>
#include <cstdint>

// The machine cycle of the first stack access of each instruction that
// pushes (the high byte; the low byte follows a cycle later) or pops (the
// low byte; the high byte follows, and popcycle marks these); 0 for the
// others. A push decrements the stack pointer in the cycle before its first
// write.
constexpr uint8_t popcycle = 0x80;

constexpr std::array<uint8_t, 256> buildstackcycles()
{
    std::array<uint8_t, 256> t{};
    for (int op : {0xC5, 0xD5, 0xE5, 0xF5})  // PUSH rr
        t[op] = 2;
    for (int op : {0xCD, 0xC4, 0xCC, 0xD4, 0xDC})  // CALL
        t[op] = 4;
    for (int op = 0xC7; op <= 0xFF; op += 8)  // RST
        t[op] = 2;
    for (int op : {0xC1, 0xD1, 0xE1, 0xF1, 0xC9, 0xD9})  // POP, RET, RETI
        t[op] = popcycle | 1;
    for (int op : {0xC0, 0xC8, 0xD0, 0xD8})  // RET cc
        t[op] = popcycle | 2;
    return t;
}

inline constexpr std::array<uint8_t, 256> stackcycles = buildstackcycles();
