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
    // Running counts of the ones: [i] is the number among the first i bits,
    // so any run of clocks is counted with two reads.
    uint16_t noise7ones[noise7lead + noise7period + 1];
    uint16_t noise15ones[noise15lead + noise15period + 1];
    // One period of sin, scaled to 24576.
    int16_t sine[sinesize];
    // Band-limited pulse waves: per duty row (0.5, 0.25, 0.125, 0.75) the
    // level term at [0] and the amplitude of harmonic k at [k], in units of
    // 1/32768 of the square's half swing.
    int32_t harmonic[4][harmonics];

private:
    tsoundtables();
    void buildnoise(uint8_t* table, uint16_t* ones, int width);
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

// Points per period of a tabulated band-limited square, and their scale.
constexpr int bltablesize = 2048;
constexpr int32_t bltableone = 16384;

// bandlimitedsquare over one period for a step band (the step decides only
// how many harmonics there are), at phases i x 2^15, with point
// bltablesize repeating point 0 for interpolation; in units of bltableone.
// Each of the 4 x 129 tables is computed on first use into storage that
// exists from the start.
const int16_t* bandlimitedtable(int row, uint32_t step);

// Signed division by a divisor fixed in advance, done as a multiply and a
// shift: the same quotient as the / operator (truncated toward zero) for
// every dividend above INT32_MIN.
class tdivider {
public:
    explicit tdivider(int32_t divisor = 1) { set(divisor); }
    void set(int32_t divisor);
    // Without branches: the sign of audio samples is anyone's guess.
    int32_t divide(int32_t x) const
    {
        uint32_t sign = static_cast<uint32_t>(x >> 31);  // all ones for negative x
        uint32_t a = (static_cast<uint32_t>(x) ^ sign) - sign;
        auto q = static_cast<uint32_t>((a * mul) >> shift);
        return static_cast<int32_t>((q ^ sign) - sign);
    }

private:
    uint64_t mul = 0;
    int shift = 0;
};
