// Typed codes: which are codes, their canonical text and what they do.
#include <gtest/gtest.h>

#include <string>

#include "cheats/cheatcode.h"

namespace {

struct tcodecase {
    const char* typed;
    const char* canonical;  // "" = invalid
    bool isram;
    int32_t address, value, compare;
};

const tcodecase codecases[] = {
    // Game Genie: value AB, address from F C D E, bank 1 and up for 0x4000-0x7FFF.
    {"125-67B", "125-67B", false, 0x4567, 0x12, -1},
    {"00a-1b2", "00A-1B2", false, 0x5A1B, 0x00, -1},
    {"C3 0-00F", "C30-00F", false, 0x0000, 0xC3, -1},
    {"ff7fffe", "", false, 0, 0, 0},  // 7 digits
    // The compare byte from G and I (H is not used).
    {"abc def ghi", "", false, 0, 0, 0},  // G is not a digit
    {"abc def 0a1", "ABC-DEF-0A1", false, 0x0CDE, 0xAB, 0xFA},
    {"125-67B-E6A", "125-67B-E6A", false, 0x4567, 0x12, 0x00},
    {"125-67B-EFA", "125-67B-EFA", false, 0x4567, 0x12, 0x00},
    // GameShark: 01VVLLHH writes VV to HHLL every frame.
    {"01ff12c0", "01FF12C0", true, 0xC012, 0xFF, -1},
    {"91-05-80-D0", "910580D0", true, 0xD080, 0x05, -1},
    {"", "", false, 0, 0, 0},
    {"01FF12C0X", "", false, 0, 0, 0},
    {"0123456789", "", false, 0, 0, 0},
};

TEST(Cheatcode, NormalisesAndDecodesTypedCodes)
{
    for (const tcodecase& c : codecases) {
        SCOPED_TRACE(c.typed);
        std::string reason;
        std::string code = normalizecode(c.typed, &reason);
        EXPECT_EQ(code, c.canonical);
        if (code.empty()) {
            EXPECT_FALSE(reason.empty());
            continue;
        }
        tcheat cheat;
        cheat.code = code;
        parsecode(cheat);
        EXPECT_EQ(cheat.isram, c.isram);
        EXPECT_EQ(cheat.address, c.address);
        EXPECT_EQ(cheat.value, c.value);
        EXPECT_EQ(cheat.compare, c.compare);
    }
}

TEST(Cheatcode, ReasonsNameTheFault)
{
    std::string reason;
    normalizecode("abc def ghi", &reason);
    EXPECT_NE(reason.find("\"g\""), std::string::npos) << reason;
    normalizecode("1234567", &reason);
    EXPECT_NE(reason.find("not 7"), std::string::npos) << reason;
}

// Every ROM address, value and compare byte survives encoding and decoding;
// RAM addresses give GameShark codes without a compare byte.
TEST(Cheatcode, EncodingRoundTrips)
{
    for (int32_t address : {0x0000, 0x0150, 0x3FFF, 0x4000, 0x4567, 0x7FFF, 0x8000, 0xC012, 0xFFFF}) {
        for (int32_t compare : {-1, 0x00, 0x45, 0xBA, 0xFF}) {
            SCOPED_TRACE(address * 1000 + compare);
            tcheat cheat;
            cheat.code = encodecode(address, compare, 0x3C, cheat.isram);
            bool isram = cheat.isram;
            ASSERT_EQ(normalizecode(cheat.code), cheat.code);
            parsecode(cheat);
            EXPECT_EQ(cheat.isram, isram);
            EXPECT_EQ(cheat.isram, address > 0x7FFF);
            EXPECT_EQ(cheat.address, address);
            EXPECT_EQ(cheat.value, 0x3C);
            EXPECT_EQ(cheat.compare, cheat.isram ? -1 : compare);
        }
    }
    bool isram = true;
    EXPECT_EQ(encodecode(0x4567, -1, 0x12, isram), "125-67B");
    EXPECT_FALSE(isram);
    EXPECT_EQ(encodecode(0xC012, 0x33, 0xFF, isram), "01FF12C0");
    EXPECT_TRUE(isram);
}

}  // namespace
