// What RAM holds after reset: noise, a fill value or random bytes, and the
// bytes a finished boot ROM leaves behind.
#include <bit>
#include <cstring>

#include "gbfixture.h"

namespace {

using PowerOn = tgbtest;

int flippedbits(const uint8_t* bytes, int n, const std::function<uint8_t(int)>& base)
{
    int flips = 0;
    for (int e = 0; e < n; e++)
        flips += std::popcount(static_cast<unsigned>(bytes[e] ^ base(e)));
    return flips;
}

// With flip chances 0 or 64/64 the pattern is exact: the base alternates
// every 2^(d-3) bytes between -a (first) and a - 1.
TEST(NoiseFill, ExactPatterns)
{
    struct tcase {
        int a, b, c, d;
        std::vector<uint8_t> expected;
    };
    const tcase cases[] = {
        {1, 0, 0, 4, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
        {0, 0, 0, 4, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
        {1, 0, 0, 3, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}},
        {0, 0, 0, 6, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {1, 64, 64, 3, {0x00, 0xFF, 0x00, 0xFF}},            // every bit flips
        {0, 64, 0, 4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // only the 0xFF bands flip
        {1, 0, 0, 2, {0xFF, 0xFF, 0xFF, 0xFF}},               // d below 3: one band
        {0, 0, 64, 0, {0xFF, 0xFF, 0xFF}},
    };
    for (const tcase& t : cases) {
        const int n = static_cast<int>(t.expected.size());
        std::vector<uint8_t> block(n + 4, 0x5A);
        tgb::noisefill(block.data(), n, t.a, t.b, t.c, t.d);
        std::vector<uint8_t> filled(block.begin(), block.begin() + n);
        EXPECT_EQ(filled, t.expected) << "a " << t.a << " b " << t.b << " c " << t.c << " d " << t.d;
        EXPECT_EQ(block[n], 0x5A) << "nothing past n";
    }
}

// Each bit flips with chance p/64, p being b in the bands based on a - 1
// and c in the others.
TEST(NoiseFill, FlipRate)
{
    struct tcase {
        int b, c;
        int low, high;  // bounds for the flips in 32768 bits
    };
    const tcase cases[] = {
        {1, 1, 350, 700},      // expect 512
        {16, 16, 7600, 8800},  // expect 8192
        {32, 0, 7600, 8800},   // half the bits at 1/2, none in the rest
    };
    for (const tcase& t : cases) {
        std::vector<uint8_t> block(4096);
        tgb::noisefill(block.data(), 4096, 1, t.b, t.c, 5);
        int flips = flippedbits(block.data(), 4096, [](int e) { return e >> 2 & 1 ? 0x00 : 0xFF; });
        EXPECT_GE(flips, t.low) << "b " << t.b << " c " << t.c;
        EXPECT_LE(flips, t.high) << "b " << t.b << " c " << t.c;
    }
}

// GBC work RAM: each bank's first half in 8-byte bands alternating near
// 0xFF and near 0x00 (1/64 of the bits flipped), the second half 0x00 in
// one band kind and near 0xFF (5/64 flipped) in the other.
TEST_F(PowerOn, GbcWorkRamBands)
{
    start(op::spin, thw::gbc);
    int firstflips = 0, secondflips = 0;
    for (int bank : {0, 1, 3, 4, 5, 6, 7}) {  // bank 2 holds the boot ROM's leftovers
        const uint8_t* first = gb->wram + 4096 * bank;
        const uint8_t* second = first + 2048;
        firstflips += flippedbits(first, 2048, [](int e) { return e & 8 ? 0x00 : 0xFF; });
        secondflips += flippedbits(second, 2048, [](int e) { return e & 8 ? 0xFF : 0x00; });
        for (int e = 0; e < 2048; e++)
            if (!(e & 8)) {
                ASSERT_EQ(second[e], 0x00) << "bank " << bank << " offset " << 2048 + e;
            }
    }
    EXPECT_GE(firstflips, 1400);  // expect 1792 of 114688
    EXPECT_LE(firstflips, 2200);
    EXPECT_GE(secondflips, 3900);  // expect 4480 of 57344
    EXPECT_LE(secondflips, 5100);

    for (int i = 0; i < 160; i++)
        ASSERT_EQ(gb->oam[i], 0) << "GBC OAM starts cleared";
}

// DMG OAM: pairs of bytes alternating near 0xFF and near 0x00, a third of
// the bits flipped.
TEST_F(PowerOn, DmgOamNoise)
{
    int flips = 0;
    for (int run = 0; run < 4; run++) {
        start(op::spin, thw::dmg);
        flips += flippedbits(gb->oam, 160, [](int e) { return e & 2 ? 0x00 : 0xFF; });
    }
    EXPECT_GE(flips, 1450);  // expect 1680 of 5120
    EXPECT_LE(flips, 1910);
}

TEST_F(PowerOn, TwoResetsGiveDifferentNoise)
{
    for (thw hw : {thw::dmg, thw::gbc}) {
        start(op::spin, hw);
        std::vector<uint8_t> first(gb->wram, gb->wram + sizeof gb->wram);
        gb->reset();
        std::vector<uint8_t> second(gb->wram, gb->wram + sizeof gb->wram);
        EXPECT_NE(first, second) << (hw == thw::dmg ? "DMG" : "GBC");
    }
}

TEST_F(PowerOn, FillValue)
{
    struct tcase {
        thw hw;
        const char* text;
        uint8_t value;
    };
    const tcase cases[] = {
        {thw::dmg, "A5", 0xA5}, {thw::gbc, "A5", 0xA5}, {thw::dmg, "3c", 0x3C},
        {thw::dmg, "7", 0x07},  {thw::dmg, "zz", 0x00}, {thw::gbc, "", 0x00},
    };
    for (const tcase& t : cases) {
        activesettings.UninitedWRAM = 1;
        activesettings.WRAMinitvalue = t.text;
        start(op::spin, t.hw);
        std::string name = std::string(t.hw == thw::dmg ? "DMG" : "GBC") + " \"" + t.text + "\"";
        for (int i = 0; i < 32768; i++)
            ASSERT_EQ(gb->wram[i], t.value) << name << " WRAM " << i;
        for (int i = 0; i < 127; i++)
            ASSERT_EQ(gb->hram[i], t.value) << name << " HRAM " << i << ": no boot leftovers";
        uint8_t oamvalue = t.hw == thw::dmg ? t.value : 0x00;
        for (int i = 0; i < 160; i++)
            ASSERT_EQ(gb->oam[i], oamvalue) << name << " OAM " << i;
        for (int i = 0; i < 24; i++)
            ASSERT_EQ(gb->fea0ram[i], 0) << name;
    }
}

TEST_F(PowerOn, RandomFill)
{
    activesettings.UninitedWRAM = 2;
    start(op::spin, thw::gbc);
    for (int i = 0; i < 160; i++)
        ASSERT_EQ(gb->oam[i], 0);
    for (int i = 0; i < 24; i++)
        ASSERT_EQ(gb->fea0ram[i], 0);
    std::vector<uint8_t> first(gb->wram, gb->wram + sizeof gb->wram);
    gb->reset();
    EXPECT_NE(first, std::vector<uint8_t>(gb->wram, gb->wram + sizeof gb->wram));
    EXPECT_NE(gb->wram[0x2900], 0x80) << "no boot leftovers";

    start(op::spin, thw::dmg);
    std::vector<uint8_t> oam(gb->oam, gb->oam + 160);
    gb->reset();
    EXPECT_NE(oam, std::vector<uint8_t>(gb->oam, gb->oam + 160)) << "DMG OAM is random too";
}

TEST_F(PowerOn, GbcBootLeftovers)
{
    const uint8_t table2900[90] = {
        0x80, 0x80, 0x40, 0x88, 0x88, 0x68, 0xDE, 0xDE, 0x70, 0xDE, 0xDE, 0x78, 0x20, 0x20, 0x38,
        0x20, 0x20, 0x90, 0x20, 0x20, 0xA0, 0xE0, 0xE0, 0xC0, 0x98, 0x98, 0x48, 0x80, 0x80, 0x50,
        0x1E, 0x1E, 0x58, 0x20, 0x20, 0xE0, 0x88, 0x88, 0x10, 0x20, 0x20, 0x10, 0x20, 0x20, 0x18,
        0xE0, 0xE0, 0x00, 0x18, 0x18, 0x20, 0xA8, 0xA8, 0x20, 0x18, 0x18, 0x00, 0x20, 0x20, 0xD8,
        0xC8, 0xC8, 0xE0, 0x00, 0x00, 0x40, 0x28, 0x28, 0x28, 0x18, 0x18, 0x60, 0x20, 0x20, 0xE0,
        0x00, 0x00, 0x08, 0xE0, 0xE0, 0x30, 0xD0, 0xD0, 0xD0, 0x20, 0x20, 0xE8, 0xFF, 0xFF, 0xBF,
    };
    const std::vector<uint8_t> gbctail = {0x71, 0x02, 0x4D, 0x01, 0xC1, 0xFF, 0x0D, 0x00, 0xD3, 0x05, 0xF9, 0x00};
    const std::vector<uint8_t> dmgtail = {0x71, 0x02, 0x4D, 0x01, 0x00, 0xFF, 0x0D, 0x00, 0xF5, 0x05, 0xF9, 0x00};
    const uint8_t palettestart[8] = {0xFF, 0x7F, 0xDF, 0x01, 0x12, 0x01, 0x00, 0x00};

    for (thw hw : {thw::gbc, thw::gbcdmg}) {
        start(op::spin, hw);
        std::string name = hw == thw::gbc ? "GBC" : "GBC, DMG program";
        EXPECT_EQ(std::memcmp(gb->hram, gbheaderlogo(), 48), 0) << name;
        EXPECT_EQ(std::vector<uint8_t>(gb->hram + 114, gb->hram + 126), hw == thw::gbc ? gbctail : dmgtail) << name;
        EXPECT_EQ(read(0xFF80), gbheaderlogo()[0]) << name;

        const uint8_t* bank2 = gb->wram + 0x2000;
        for (int i = 0; i < 0x800; i++)
            if (i != 0x008 && i != 0x00B) {
                ASSERT_EQ(bank2[i], 0) << name << " " << std::hex << i;
            }
        EXPECT_EQ(bank2[0x008], 0x1C) << name;
        EXPECT_EQ(bank2[0x00B], 0x03) << name;
        for (int i = 0x840; i < 0x880; i++)
            ASSERT_EQ(bank2[i], i % 2 ? 0x7F : 0xFF) << name << " " << std::hex << i;
        EXPECT_EQ(bank2[0x83F], 0) << name;
        EXPECT_EQ(bank2[0x880], 0) << name;
        EXPECT_EQ(std::memcmp(bank2 + 0x900, table2900, 90), 0) << name;
        EXPECT_EQ(bank2[0x900 + 90], 0) << name;
        EXPECT_EQ(std::memcmp(bank2 + 0xA00, palettestart, 8), 0) << name;

        if (hw == thw::gbc) {
            write(0xFF70, 2);
            EXPECT_EQ(read(0xD906), 0xDE) << name;
        }
    }

    // Only without a fill setting.
    activesettings.UninitedWRAM = 1;
    activesettings.WRAMinitvalue = "11";
    start(op::spin, thw::gbc);
    EXPECT_EQ(gb->hram[0], 0x11);
    EXPECT_EQ(gb->hram[114], 0x11);
    EXPECT_EQ(gb->wram[0x2900], 0x11);
}

TEST_F(PowerOn, DmgBootLeftovers)
{
    start(op::spin, thw::dmg);
    EXPECT_EQ(std::vector<uint8_t>(gb->hram + 122, gb->hram + 126), (std::vector<uint8_t>{0x39, 0x01, 0x2E, 0x00}));
    EXPECT_EQ(read(0xFFFA), 0x39);

    activesettings.UninitedWRAM = 1;
    activesettings.WRAMinitvalue = "00";
    start(op::spin, thw::dmg);
    EXPECT_EQ(gb->hram[122], 0x00) << "only without a fill setting";
}

TEST_F(PowerOn, GbcPalettes)
{
    activesettings.GBCpalPD = true;
    start(op::spin, thw::gbc);
    const uint16_t grey[4] = {0x7FFF, 0x5294, 0x294A, 0x0000};
    for (int entry = 0; entry < 64; entry++)
        ASSERT_EQ(gb->palram[entry], grey[entry & 3]) << entry;

    activesettings.GBCpalPD = false;
    start(op::spin, thw::gbc);
    for (int entry = 0; entry < 32; entry++)
        ASSERT_EQ(gb->palram[entry], 0x7FFF) << entry;
    // Sprite palettes: noise in 2-byte bands around 0x00 and 0xFF, about a
    // third of the bits flipped.
    int flips = 0;
    for (int run = 0; run < 4; run++) {
        start(op::spin, thw::gbc);
        const uint8_t* sprites = reinterpret_cast<const uint8_t*>(gb->palram) + 64;
        flips += flippedbits(sprites, 64, [](int e) { return e & 2 ? 0xFF : 0x00; });
    }
    EXPECT_GE(flips, 580);  // expect 720 of 2048
    EXPECT_LE(flips, 860);
}

TEST_F(PowerOn, InitialisationRecordsClearedWhenTracking)
{
    start(op::spin, thw::dmg);
    gb->wraminited[5] = 0xFF;
    gb->hraminited[3] = 1;
    gb->oaminited[7] = 1;
    activesettings.DebugWRAMbreak = true;
    gb->reset();
    EXPECT_TRUE(gb->trackinited);
    EXPECT_EQ(gb->wraminited[5], 0);
    EXPECT_EQ(gb->hraminited[3], 0);
    EXPECT_EQ(gb->oaminited[7], 0);
}

}  // namespace
