/*
 * Covers Game Boy Color colour conversion, the colour presets, and colour scheme text. tgbcolors
 * turns a 15-bit value, with red in the low five bits, into a 24-bit value with red in the low
 * byte. LCD correction goes through tables that buildtables fills from gamma, saturation and white
 * point. A scheme text holds 16 colours, each six hex digits and a dot, then an optional off
 * colour in the same form, then a name.
 */
#include <gtest/gtest.h>

#include "video/colorscheme.h"
#include "video/gbcolors.h"

namespace {

struct tconversion {
    uint16_t gbc;
    uint32_t corrected;  // Gamma 2.0, saturation 0.85, white point 0xFFFFFF
    uint32_t plain;
};

TEST(gbcolors, ConvertsWithAndWithoutLcdCorrection) {
    // Without correction each 5-bit channel is scaled to 8 bits. For example 0x4210 has 16 in
    // every channel, and 16 * 255 / 31 = 131.6 rounds to 0x84, giving 0x848484.
    const tconversion cases[] = {
        {0x7FFF, 0xFFFFFF, 0xFFFFFF}, {0x0000, 0x000000, 0x000000}, {0x001F, 0x394DF2, 0x0000FF},
        {0x03E0, 0x3DC73D, 0x00FF00}, {0x7C00, 0xF18B35, 0xFF0000}, {0x4210, 0xB7B7B7, 0x848484},
        {0xFFFF, 0xFFFFFF, 0xFFFFFF},  // bit 15 is ignored
    };
    tgbcolors colors;
    colors.gamma = 2.0;
    colors.buildtables(0.85, 0xFFFFFF);
    for (const tconversion& c : cases) {
        colors.lcdcorrect = true;
        EXPECT_EQ(colors.convert(c.gbc), c.corrected) << std::hex << c.gbc;
        colors.lcdcorrect = false;
        EXPECT_EQ(colors.convert(c.gbc), c.plain) << std::hex << c.gbc;
    }
}

TEST(gbcolors, GammaZeroCountsAsOne) {
    tgbcolors zero, one;
    zero.gamma = 0;
    one.gamma = 1.0;
    // buildtables turns a gamma of 0 into 1.0, and the tables then match those built with 1.0.
    zero.buildtables(0.85, 0xFFFFFF);
    EXPECT_EQ(zero.gamma, 1.0);
    one.buildtables(0.85, 0xFFFFFF);
    zero.lcdcorrect = one.lcdcorrect = true;
    for (uint16_t c : {0x1234, 0x4210, 0x001F}) EXPECT_EQ(zero.convert(c), one.convert(c));
}

TEST(gbcolors, WhitePointScalesEachChannel) {
    tgbcolors colors;
    colors.lcdcorrect = true;
    // The white point scales each channel of the result, so full white becomes 0x0000FF.
    colors.buildtables(1.0, 0x0000FF);  // full saturation, red channel only
    EXPECT_EQ(colors.convert(0x7FFF), 0x0000FFu);
}

TEST(gbcolors, TablesSpanTheirRanges) {
    tgbcolors colors;
    colors.buildtables(0.85, 0xFFFFFF);
    // lin5 spreads 5-bit levels over 0 to 4095, and to8 brings 12-bit values back to 0 to 255.
    // curve keeps both ends fixed but sits below the diagonal near 0 and above it near 4095.
    EXPECT_EQ(colors.lin5[31], 4095);
    EXPECT_EQ(colors.to8[4095], 255);
    EXPECT_EQ(colors.curve[0], 0);
    EXPECT_EQ(colors.curve[4095], 4095);
    EXPECT_LT(colors.curve[400], 400);  // flattened start
    EXPECT_GT(colors.curve[3695], 3695);
}

TEST(colorpresets, StoredRedLow) {
    EXPECT_STREQ(colorpresets[0].name, "RUX (lcd green)");
    const uint32_t first[4] = {0xD0F8E0, 0x70C088, 0x566834, 0x201808};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(colorpresets[0].colors[i], first[i]);
    EXPECT_EQ(colorpresets[11].colors[0], 0xFFFFFFu);
    // Presets are stored as 0xBBGGRR, so the blue 5F60FF is written 0xFF605F.
    EXPECT_EQ(colorpresets[10].colors[1], 0xFF605Fu);  // "blue" 5F60FF
}

// Gives the 112 characters of 16 colour groups of the form "RRGGBB.".
std::string sixteen(const char* colour) {
    std::string s;
    for (int i = 0; i < 16; ++i) s += std::string(colour) + ".";
    return s;
}

TEST(colorscheme, ParsesColoursOffColourAndName) {
    tcolorscheme s;
    // What follows the 16 groups becomes the name unless it starts with a hex colour and a dot.
    // "x" is therefore a name with no off colour.
    ASSERT_TRUE(parsecolorscheme(sixteen("A0B1C2") + "x", s));
    EXPECT_EQ(s.colors[15], 0xA0B1C2u);
    EXPECT_FALSE(s.hasoffcolor);
    EXPECT_EQ(s.name, "x");

    ASSERT_TRUE(parsecolorscheme(sixteen("000000") + "FFFFFF.my scheme", s));
    EXPECT_TRUE(s.hasoffcolor);
    EXPECT_EQ(s.offcolor, 0xFFFFFFu);
    EXPECT_EQ(s.name, "my scheme");
}

TEST(colorscheme, RejectsMalformedTexts) {
    tcolorscheme s;
    const std::string good = sixteen("123456");
    // 16 groups and nothing after them are not enough; the text must be longer than 112
    // characters.
    EXPECT_FALSE(parsecolorscheme(good, s)) << "exactly 112 characters";
    std::string nodot = good + "name";
    // Character 111 is the dot that closes the 16th colour.
    nodot[16 * 7 - 1] = 'x';
    EXPECT_FALSE(parsecolorscheme(nodot, s)) << "16th colour without its dot";
    std::string nothex = good + "name";
    nothex[3] = 'G';
    EXPECT_FALSE(parsecolorscheme(nothex, s));
    // A six-character group with a dot after the 16 colours is read as an off colour, so a non-hex
    // digit in it fails the whole text.
    EXPECT_FALSE(parsecolorscheme(good + "12345Z.name", s)) << "bad 17th colour";
}

TEST(colorscheme, FormatsUpperCaseAndRoundTrips) {
    tcolorscheme s;
    // Lower-case input values still give upper-case hex when formatted, and parsing the text and
    // formatting it again gives the same text.
    for (int i = 0; i < 16; ++i) s.colors[i] = 0xabcdefu - static_cast<uint32_t>(i);
    s.hasoffcolor = true;
    s.offcolor = 0x0a0b0c;
    s.name = "mine";
    const std::string text = formatcolorscheme(s);
    EXPECT_EQ(text.substr(0, 7), "ABCDEF.");
    tcolorscheme back;
    ASSERT_TRUE(parsecolorscheme(text, back));
    EXPECT_EQ(formatcolorscheme(back), text);
}

TEST(colorscheme, PresetsGiveFourEqualGroups) {
    const std::vector<std::string> list = presetschemes();
    ASSERT_EQ(list.size(), 12u);
    tcolorscheme s;
    ASSERT_TRUE(parsecolorscheme(list[6], s));
    EXPECT_EQ(s.name, "super gameboy");
    EXPECT_FALSE(s.hasoffcolor);
    // Each of the 12 preset schemes repeats its preset's four colours in turn, so entry i is
    // colour i & 3.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(s.colors[i], colorpresets[6].colors[i & 3]);
}

}  // namespace
