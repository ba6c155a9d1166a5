#include "video/gbcolors.h"

#include <algorithm>
#include <cmath>

#include "base/settings.h"

int32_t mixtab[3][3][4096];

namespace {

// Rounds to nearest, halves to even (the default floating-point mode).
int32_t nearesteven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// An S-shaped curve over [0, 1] that flattens both ends.
double scurve(double t) {
    if (t < 0.5) return 0.5 * std::pow(2 * t, 1.5);
    return 1 - 0.5 * std::pow(2 * (1 - t), 1.5);
}

// How much of each source channel's light reaches each channel: red and
// blue bleed into green, green is dimmer.
constexpr double bleed[3][3] = {
    {1.0, 0.05, 0.0},
    {0.0, 0.65, 0.0},
    {0.0, 0.3, 1.0},
};
constexpr double luminance[3] = {0.299, 0.587, 0.114};

void buildmixtab(double saturation, uint32_t whitepoint) {
    double a[3], b[3], white[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = luminance[k] + (1 - luminance[k]) * saturation;
        b[k] = (1 - saturation) * luminance[k];
        white[k] = static_cast<double>((whitepoint >> (8 * k)) & 0xFF);
    }
    for (int src = 0; src < 3; ++src)
        for (int i = 0; i < 4096; ++i) {
            double m[3];
            for (int c = 0; c < 3; ++c) m[c] = i * bleed[src][c];
            for (int o = 0; o < 3; ++o) {
                int o1 = (o + 1) % 3, o2 = (o + 2) % 3;
                double mixed = m[o] * a[o] + m[o1] * b[o1] + m[o2] * b[o2];
                mixtab[src][o][i] = nearesteven(white[o] * mixed / 255);
            }
        }
}

}  // namespace

void tgbcolors::buildtables() {
    buildtables(activesettings.ColorSaturation, static_cast<uint32_t>(activesettings.ColorWhitepoint));
}

void tgbcolors::buildtables(double saturation, uint32_t whitepoint) {
    if (gamma == 0) gamma = 1.0;
    for (int v = 0; v < 32; ++v) lin5[v] = nearesteven(v / 31.0 * 4095);
    for (int v = 0; v < 4096; ++v) {
        double t = v / 4095.0;
        to8[v] = nearesteven(t * 255);
        gammatab[v] = std::min(4095, nearesteven(std::pow(t, 1 / gamma) * 4095));
        curve[v] = std::max(0, nearesteven(scurve(t) * 4176) - 81);
    }
    buildmixtab(saturation, whitepoint);
}

uint32_t tgbcolors::convert(uint16_t color) const {
    const int32_t channel[3] = {color & 31, (color >> 5) & 31, (color >> 10) & 31};
    uint32_t out = 0;
    if (!lcdcorrect) {
        for (int k = 0; k < 3; ++k) out |= static_cast<uint32_t>(to8[lin5[channel[k]]]) << (8 * k);
        return out;
    }
    int32_t level[3];
    for (int k = 0; k < 3; ++k) level[k] = curve[lin5[channel[k]]];
    for (int o = 0; o < 3; ++o) {
        int32_t sum = mixtab[0][o][level[0]] + mixtab[1][o][level[1]] + mixtab[2][o][level[2]];
        sum = std::clamp(sum, 0, 4095);  // below 0 only with a saturation above 1
        out |= static_cast<uint32_t>(to8[gammatab[sum]]) << (8 * o);
    }
    return out;
}
