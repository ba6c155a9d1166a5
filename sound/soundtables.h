#pragma once
#include <cstdint>

// Constant tables of the sample synthesis, built once per process.
struct tsoundtables {
    static constexpr int noise7lead = 8;
    static constexpr int noise7period = 127;
    static constexpr int noise15lead = 16;
    static constexpr int noise15period = 32767;
    static constexpr int sinesize = 16384;
    static constexpr int harmonics = 128;

    static const tsoundtables& get();

    // LFSR output bits, each sequence preceded by its lead-in of ones that
    // plays once after a trigger.
    uint8_t noise7[noise7lead + noise7period];
    uint8_t noise15[noise15lead + noise15period];
    // One period of sin, scaled to 24576.
    int16_t sine[sinesize];
    // Band-limited pulse waves: per duty row (0.5, 0.25, 0.125, 0.75) the
    // level term at [0] and the amplitude of harmonic k at [k], in units of
    // 1/32768 of the square's half swing.
    int32_t harmonic[4][harmonics];

private:
    tsoundtables();
    void buildnoise(uint8_t* table, int width);
    void buildsine();
    void buildharmonics();
};

// +1.0 of bandlimitedsquare.
constexpr int64_t bandlimitedone = 805306368;

// A square wave of the given duty row at phase (2^26 per period), as the
// sum of its harmonics below half the sample rate for a phase step of step
// per sample: about -1 .. +1 in units of bandlimitedone, the pulse centred
// on phase 0. Slow squares (over 256 samples per period) are ideal, squares
// standing still (step 0x3FFFFFF) are +1.
int64_t bandlimitedsquare(uint32_t phase, uint32_t step, int row);
