// Symbol files as assemblers write them: damaged lines are skipped with
// one warning, never a failure.
#include <gtest/gtest.h>

#include "debugger/symbols.h"

namespace {

TEST(Symbols, ParsesAndSkipsDamagedLines)
{
    tsymbols symbols;
    std::string warning = symbols.parse(
        "; File created by rgblink\n"
        "00:0150 Start\n"
        "01:4000 Bank1Entry ; a comment\n"
        "\n"
        "02:4000 Bank2Entry\r\n"
        "00:C000 wBuffer.end\n"
        "zz:0100 Bad\n"
        "00:10000 TooFar\n"
        "00:0200\n"
        "00:0300 two words\n");
    EXPECT_EQ(warning, "skipped 4 unreadable symbol lines (first: line 7)");
    const struct {
        const char* name;
        int32_t bank;
        uint16_t addr;
    } found[] = {{"Start", 0, 0x0150}, {"Bank1Entry", 1, 0x4000}, {"Bank2Entry", 2, 0x4000}, {"wBuffer.end", 0, 0xC000}};
    for (const auto& f : found) {
        const tsymbols::tsymbol* s = symbols.find(f.name);
        ASSERT_NE(s, nullptr) << f.name;
        EXPECT_EQ(s->bank, f.bank) << f.name;
        EXPECT_EQ(s->addr, f.addr) << f.name;
    }
    EXPECT_EQ(symbols.find("Bad"), nullptr);
    EXPECT_EQ(symbols.find("start"), nullptr) << "names keep their case";
    // Banks count where the hardware switches them.
    EXPECT_EQ(symbols.at(2, 0x4000)->name, "Bank2Entry");
    EXPECT_EQ(symbols.at(3, 0x4000), nullptr);
    EXPECT_EQ(symbols.at(5, 0x0150)->name, "Start");
    EXPECT_EQ(symbols.parse("00:0150 Start\n"), "");
    EXPECT_EQ(symbols.load("/nonexistent/game.sym"), "") << "most ROMs have no symbol file";
    EXPECT_EQ(tsymbols::pathfor("/games/demo.gb"), "/games/demo.sym");
}

}  // namespace
