#pragma once
#include <cstdint>

// The program's pseudo-random generator: seeded from the clock at start-up,
// so that power-on RAM noise and fresh cartridge RAM differ from run to run.
uint32_t randomword();            // 32 random bits
uint8_t randombyte();             // 0-255
void randomseed(uint64_t seed);   // for tests that want a fixed sequence
