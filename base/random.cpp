#include "base/random.h"

#include <chrono>

namespace {

uint64_t clockseed()
{
    auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<uint64_t>(now) * 0x9E3779B97F4A7C15ull | 1;
}

uint64_t state = clockseed();

}  // namespace

uint32_t randomword()
{
    // xorshift64*: fast and good enough for noise.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
}

uint8_t randombyte() { return static_cast<uint8_t>(randomword() >> 24); }

void randomseed(uint64_t seed) { state = seed ? seed : 1; }
