// The cheat searcher: the search space, narrowing, and what it shows.
#include <cstring>
#include <string>
#include <vector>

#include "cheats/cheatsearch.h"
#include "tests/cheats/cheatfixture.h"

namespace {

// Each test starts a machine through the fixture and searches its memory with one searcher that
// lives for the whole test, so the searcher also sees every restart.
class cheatsearchtest : public tcheatmachine {
protected:
    // Returns the address text of each remaining candidate, in the order that candidates() yields
    // them.
    std::vector<std::string> found()
    {
        std::vector<std::string> texts;
        for (int32_t index : search.candidates())
            texts.push_back(search.addresstext(index));
        return texts;
    }
    // Only `bytes` hold `value`; the rest of RAM is 0.
    void fillram(const std::vector<uint16_t>& addresses, uint8_t value)
    {
        // Clears work RAM and high RAM directly, then writes the chosen addresses through the
        // machine's own memory writes.
        std::memset(gb->wram, 0, sizeof gb->wram);
        std::memset(gb->hram, 0, sizeof gb->hram);
        for (uint16_t address : addresses)
            gb->writemem(address, value);
    }

    tcheatsearch search;
};

// Waits for line 144, counts at 0xC0A5, waits for the line to pass.
const std::vector<uint8_t> framecounter = {
    0x21, 0xA5, 0xC0, 0xAF, 0x77,  // LD HL,C0A5; XOR A; LD (HL),A
    0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA,  // loop: LDH A,(LY); CP 144; JR NZ loop
    0x34,                                // INC (HL)
    0xF0, 0x44, 0xFE, 0x90, 0x28, 0xFA,  // wait: LDH A,(LY); CP 144; JR Z wait
    0x18, 0xF1};                         // JR loop

TEST_F(cheatsearchtest, FindsTheCounterAProgramIncrements)
{
    tcheatrom rom;
    rom.code = framecounter;
    start(rom);
    runframes(2);
    search.start(*gb, false);
    // The count is 8 KiB of work RAM plus the 127 high RAM bytes 0xFF80-0xFFFE; this image has no
    // cartridge RAM.
    EXPECT_EQ(search.known(), 8192 + 127);
    // In each round the counter has grown by one frame, so above keeps it, and the immediate
    // equalto keeps it too.
    for (int round = 0; round < 3; round++) {
        runframes(1);
        search.search(*gb, tcheatsearch::above, false, std::nullopt);
        search.search(*gb, tcheatsearch::equalto, false, std::nullopt);  // nothing ran: unchanged
    }
    runframes(3);
    search.search(*gb, tcheatsearch::equalto, true, std::nullopt);  // not equal to before
    // Only 0xC0A5 both changed over the three frames and equals the counter's current value.
    search.search(*gb, tcheatsearch::equalto, false, gb->readmem(0xC0A5));
    EXPECT_EQ(found(), std::vector<std::string>{"  C0A5"});
    EXPECT_EQ(search.known(), 1);

    runframes(1);
    // The counter only grows, so below drops it.
    search.search(*gb, tcheatsearch::below, false, std::nullopt);
    EXPECT_EQ(search.known(), 0) << "a location once dropped never comes back";
    search.search(*gb, tcheatsearch::equalto, true, std::nullopt);
    EXPECT_EQ(search.known(), 0);
}

TEST_F(cheatsearchtest, SixteenBitWords)
{
    tcheatrom rom;
    rom.code = {0x18, 0xFE};
    start(rom);
    fillram({0xC100, 0xC101}, 0x12);
    // Word mode compares little-endian 16-bit values that start at each byte.
    search.start(*gb, true);
    EXPECT_EQ(search.known(), 8192 + 127 - 1) << "the last byte starts no word";
    search.search(*gb, tcheatsearch::equalto, false, std::nullopt);
    EXPECT_EQ(search.known(), 8192 + 127 - 1) << "nothing changed";
    gb->writemem(0xC101, 0x13);  // the word at C100 grows by 0x100, the one at C101 by 1
    search.search(*gb, tcheatsearch::above, false, std::nullopt);
    EXPECT_EQ(found(), (std::vector<std::string>{"  C100", "  C101"}));
    // C100 holds 0x12 as the low byte and C101 holds 0x13 as the high byte; the word at C101 is
    // only 0x0013.
    search.search(*gb, tcheatsearch::equalto, false, 0x1312);
    EXPECT_EQ(found(), std::vector<std::string>{"  C100"});
}

TEST_F(cheatsearchtest, AddressTexts)
{
    struct tcase {
        tcheatrom rom;
        int32_t known;
        std::vector<std::pair<int32_t, const char*>> texts;  // index, text
    };
    tcheatrom dmg;
    dmg.code = {0x18, 0xFE};
    tcheatrom gbc = dmg;
    gbc.type = 0x1B;  // MBC5 + RAM + battery
    gbc.romsize = 65536;
    gbc.ramcode = 0x03;  // 32 KiB
    gbc.cgb = 0x80;
    tcheatrom smallram = dmg;
    smallram.type = 0x03;
    smallram.romsize = 65536;
    smallram.ramcode = 0x02;  // 8 KiB
    // On GBC, cartridge RAM banks come first with a bank prefix, then WRAM bank 0 unprefixed, then
    // banks 1-7 at D000 with a prefix, then high RAM. For example, index 65535 = 32768 + 7 * 4096
    // + 4095 gives 7:DFFF. A single 8 KiB cartridge RAM bank is shown without a prefix.
    const tcase cases[] = {
        {dmg, 8192 + 127, {{0, "  C000"}, {4096, "  D000"}, {8191, "  DFFF"}, {8192, "  FF80"}, {8318, "  FFFE"}}},
        {gbc, 32768 + 32768 + 127,
         {{0, "0:A000"}, {8192, "1:A000"}, {32767, "3:BFFF"}, {32768, "  C000"}, {32768 + 4095, "  CFFF"},
          {32768 + 4096, "1:D000"}, {65535, "7:DFFF"}, {65536, "  FF80"}}},
        {smallram, 8192 + 8192 + 127, {{0, "  A000"}, {8191, "  BFFF"}, {8192, "  C000"}}},
    };
    for (const tcase& c : cases) {
        start(c.rom);
        search.start(*gb, false);
        EXPECT_EQ(search.known(), c.known);
        for (const auto& [index, text] : c.texts)
            EXPECT_EQ(search.addresstext(index), text) << index;
    }
}

TEST_F(cheatsearchtest, AnotherRomRestartsTheSearch)
{
    tcheatrom dmg;
    dmg.code = {0x18, 0xFE};
    start(dmg);
    search.start(*gb, false);
    search.search(*gb, tcheatsearch::equalto, false, 0x5A);
    tcheatrom gbc = dmg;
    gbc.cgb = 0x80;
    start(gbc);
    // The searcher sees a different machine and starts over with GBC's 32 KiB of work RAM instead
    // of narrowing by 0x5A.
    search.search(*gb, tcheatsearch::equalto, false, 0x5A);
    EXPECT_EQ(search.known(), 32768 + 127) << "started again instead of searching";
}

TEST_F(cheatsearchtest, EntriesAndCopiedText)
{
    tcheatrom rom;
    rom.code = {0x18, 0xFE};
    start(rom);
    fillram({0xC000, 0xC001, 0xC002, 0xC003, 0xC004, 0xC005, 0xC006, 0xD007, 0xFF80}, 0x5A);
    search.start(*gb, false);
    search.search(*gb, tcheatsearch::equalto, false, 0x5A);
    // The nine matches are the seven bytes C000-C006, D007 and FF80.
    ASSERT_EQ(search.known(), 9);
    EXPECT_EQ(search.entrytext(search.candidates().back()), "  FF80=5A ");
    // The copied text puts eight entries on each line and ends every line but the last with CR LF.
    EXPECT_EQ(search.copytext(),
              "  C000=5A   C001=5A   C002=5A   C003=5A   C004=5A   C005=5A   C006=5A   D007=5A \r\n"
              "  FF80=5A ");
}

}  // namespace
