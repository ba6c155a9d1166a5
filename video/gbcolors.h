#pragma once
#include <cstdint>

// Turns GBC 15-bit colours into output colours (red in bits 0-7, green 8-15,
// blue 16-23), either plainly or imitating the GBC's reflective LCD: channel
// bleeding, desaturation, a white point and gamma. All tables are built once
// by buildtables; convert is then lookups only.
class tgbcolors {
public:
    // Settings ColorSaturation and ColorWhitepoint from activesettings.
    void buildtables();
    void buildtables(double saturation, uint32_t whitepoint);
    // Red bits 0-4, green 5-9, blue 10-14; bit 15 is ignored.
    uint32_t convert(uint16_t color) const;

    double gamma = 2.0;  // 0 counts as 1.0
    bool lcdcorrect = false;
    int32_t lin5[32] = {};
    int32_t to8[4096] = {};
    int32_t gammatab[4096] = {};
    int32_t curve[4096] = {};
};

// Level of each output channel (red, green, blue) contributed by a source
// channel at a 12-bit level: [source][output][level]. Rebuilt with the
// tables above.
extern int32_t mixtab[3][3][4096];
