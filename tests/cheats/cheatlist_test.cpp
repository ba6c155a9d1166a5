// Applying codes to a running machine: ROM patches in every bank, RAM
// writes each frame, and what suspends them.
#include <algorithm>
#include <string>
#include <vector>

#include "cart/cartmbcbase.h"
#include "cheats/cheatlist.h"
#include "tests/cheats/cheatfixture.h"

namespace {

class cheatlisttest : public tcheatmachine {
protected:
    tcartmbcbase& cart() { return dynamic_cast<tcartmbcbase&>(*gb->cart); }
    tcheat& addenabled(const std::string& typed)
    {
        tcheat cheat;
        cheat.code = normalizecode(typed);
        parsecode(cheat);
        tcheat& added = list.add(cheat);
        list.enable(added);
        return added;
    }
    std::vector<int32_t> patchedoffsets(const tcheat& cheat)
    {
        std::vector<int32_t> offsets;
        for (int i = 0; i < cheat.patchcount; i++)
            offsets.push_back(cheat.patches[i].offset);
        return offsets;
    }
    // What the CPU reads at `address` with ROM bank `bank` switched in.
    uint8_t readbank(int bank, uint16_t address)
    {
        gb->writemem(0x2000, static_cast<uint8_t>(bank));
        return gb->readmem(address);
    }

    tcheatlist list;
};

// 128 KiB MBC1: at 0x4567 of banks 1-7 the byte 0x33, except banks 3 and 6
// (0x44); bank 0 has 0x33 at 0x0567 too.
tcheatrom bankedrom()
{
    tcheatrom rom;
    rom.type = 0x01;
    rom.romsize = 131072;
    rom.code = {0x18, 0xFE};
    rom.bytes.push_back({0x0567, 0x33});
    for (int bank = 1; bank < 8; bank++)
        rom.bytes.push_back({bank * 0x4000 + 0x0567, static_cast<uint8_t>(bank == 3 || bank == 6 ? 0x44 : 0x33)});
    return rom;
}

TEST_F(cheatlisttest, GameGeniePatchesEveryBankWhoseByteMatches)
{
    struct tcase {
        int32_t compare;
        std::vector<int> banks;  // banks whose byte at the address became 0x99
    };
    bool isram = false;
    const tcase cases[] = {
        {-1, {1, 2, 3, 4, 5, 6, 7}},
        {0x33, {1, 2, 4, 5, 7}},
        {0x44, {3, 6}},
        {0x55, {}},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.compare);
        start(bankedrom());
        const std::vector<uint8_t> original = cart().rom;
        list = tcheatlist(gb.get());
        tcheat& cheat = addenabled(encodecode(0x4567, c.compare, 0x99, isram));
        std::vector<int32_t> expected;
        for (int bank : c.banks)
            expected.push_back(bank * 0x4000 + 0x0567);
        EXPECT_EQ(patchedoffsets(cheat), expected);
        EXPECT_EQ(cheat.patched, !c.banks.empty());
        for (int bank = 1; bank < 8; bank++) {
            bool patched = std::find(c.banks.begin(), c.banks.end(), bank) != c.banks.end();
            EXPECT_EQ(readbank(bank, 0x4567), patched ? 0x99 : original[bank * 0x4000 + 0x0567]) << bank;
        }
        EXPECT_EQ(gb->readmem(0x0567), 0x33) << "bank 0 is never patched for 0x4000-0x7FFF";

        list.disable(cheat);
        EXPECT_FALSE(cheat.patched);
        EXPECT_TRUE(cart().rom == original);
    }
}

TEST_F(cheatlisttest, BankZeroAddressPatchesOnlyItself)
{
    start(bankedrom());
    list = tcheatlist(gb.get());
    tcheat& cheat = addenabled("995-67F");  // 0x0567 := 0x99
    ASSERT_EQ(cheat.address, 0x0567);
    EXPECT_EQ(patchedoffsets(cheat), std::vector<int32_t>{0x0567});
    EXPECT_EQ(gb->readmem(0x0567), 0x99);
    EXPECT_EQ(readbank(1, 0x4567), 0x33);
}

TEST_F(cheatlisttest, PatchesStopAtThirtyTwo)
{
    tcheatrom rom;
    rom.type = 0x19;  // MBC5, 2 MiB: 127 switchable banks
    rom.romsize = 2 * 1024 * 1024;
    rom.code = {0x18, 0xFE};
    start(rom);
    list = tcheatlist(gb.get());
    tcheat& cheat = addenabled("125-67B");
    std::vector<int32_t> offsets = patchedoffsets(cheat);
    ASSERT_EQ(offsets.size(), 32u);
    EXPECT_EQ(offsets.front(), 0x4567);
    EXPECT_EQ(offsets.back(), 0x4567 + 31 * 0x4000);
}

// The program counts how often it finds 0xFF at 0xC012 and clears it
// again; the code puts it back after every frame.
TEST_F(cheatlisttest, GameSharkCodeIsSeenEveryFrame)
{
    tcheatrom rom;
    rom.code = {0xAF, 0xEA, 0x12, 0xC0, 0xEA, 0x13, 0xC0,  // XOR A; LD (C012),A; LD (C013),A
                0xFA, 0x12, 0xC0,                          // loop: LD A,(C012)
                0xFE, 0xFF, 0x20, 0xF9,                    // CP FF; JR NZ loop
                0x21, 0x13, 0xC0, 0x34,                    // LD HL,C013; INC (HL)
                0xAF, 0xEA, 0x12, 0xC0, 0x18, 0xEF};       // XOR A; LD (C012),A; JR loop
    start(rom);
    list = tcheatlist(gb.get());
    tcheat& cheat = addenabled("01FF12C0");
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            gb->runframe();
            list.applyramcodes();
        }
    };
    frames(10);
    EXPECT_EQ(gb->readmem(0xC013), 9) << "each frame sees the write made after the one before";
    list.setdisabled(true);
    frames(3);
    EXPECT_EQ(gb->readmem(0xC013), 10);
    list.disable(cheat);
    list.setdisabled(false);
    frames(3);
    EXPECT_EQ(gb->readmem(0xC013), 10);
    list.poke(cheat);
    frames(3);
    EXPECT_EQ(gb->readmem(0xC013), 11) << "a poke writes once";
    EXPECT_FALSE(cheat.cheatenabled);
}

// "Disable all" and a debugger break take the patches out and put back
// those of enabled codes; a disabled code stays out.
TEST_F(cheatlisttest, SuspendingAndResumingPatches)
{
    start(bankedrom());
    list = tcheatlist(gb.get());
    tcheat& on = addenabled("125-67B");
    tcheat& off = addenabled("ABC-DEF");
    list.disable(off);
    struct tstep {
        void (*act)(tcheatlist&);
        bool patched;
    };
    const tstep steps[] = {
        {[](tcheatlist& l) { l.setdisabled(true); }, false},
        {[](tcheatlist& l) { l.toggle(); }, true},
        {[](tcheatlist& l) { l.setdebugging(true); }, false},
        {[](tcheatlist& l) { l.setdisabled(false); }, false},
        {[](tcheatlist& l) { l.setdebugging(false); }, true},
    };
    for (const tstep& step : steps) {
        step.act(list);
        EXPECT_EQ(on.patched, step.patched);
        EXPECT_EQ(readbank(1, 0x4567), step.patched ? 0x12 : 0x33);
        EXPECT_FALSE(off.patched);
    }
}

// Save states hash the ROM as it was loaded: the patches are out for that
// and back afterwards, and a cheat's own bookkeeping survives the trip.
TEST_F(cheatlisttest, RomCheatsAreOutWhileTheImageIsHashed)
{
    start(bankedrom());
    const std::vector<uint8_t> original = cart().rom;
    list = tcheatlist(gb.get());
    tcheat& rombytes = addenabled("125-67B-E6A");  // compare 0x00: matches nowhere
    tcheat& patch = addenabled("995-67F");
    addenabled("01FF12C0");
    ASSERT_FALSE(rombytes.patched);
    ASSERT_TRUE(patch.patched);
    {
        tromcheatsout out(&list);
        EXPECT_TRUE(cart().rom == original);
        EXPECT_FALSE(patch.patched);
    }
    EXPECT_TRUE(patch.patched);
    EXPECT_EQ(gb->readmem(0x0567), 0x99);
    EXPECT_EQ(gb->readmem(0xC012), 0xFF);
    tromcheatsout nolist(nullptr);
}

TEST_F(cheatlisttest, NothingIsAppliedWithoutACartridge)
{
    gb = std::make_unique<tgb>();
    list = tcheatlist(gb.get());
    tcheat& cheat = addenabled("125-67B");
    EXPECT_FALSE(cheat.patched);
    list.applyramcodes();
    tcheatlist detached;
    tcheat& other = detached.add(cheat);
    detached.enable(other);
    EXPECT_FALSE(other.patched);
}

// The edit dialog's OK in both modes.
TEST(Cheatedit, AcceptsCodesAndValues)
{
    tcheatlist list;
    tcheat existing;
    existing.code = "125-67B";
    parsecode(existing);
    list.add(existing);

    struct tcase {
        bool values;
        const char* code;  // code mode
        const char* address;
        const char* newvalue;
        const char* oldvalue;
        const char* message;  // expected; "" = accepted
        const char* result;   // the entry's code when accepted
    };
    const tcase cases[] = {
        {false, "01ff12c0", "", "", "", "", "01FF12C0"},
        {false, "125 67b", "", "", "", "cheat already exists", ""},
        {false, "12-34", "", "", "", "invalid code entered", ""},
        {true, "", "4567", "12", "", "cheat already exists", ""},
        {true, "", "4567", "12", "33", "", "125-67B-"},
        {true, "", "c012", "ff", "33", "", "01FF12C0"},
        {true, "", "10000", "12", "", "invalid values entered", ""},
        {true, "", "4567", "100", "", "invalid values entered", ""},
        {true, "", "4567", "", "", "invalid values entered", ""},
        {true, "", "45g7", "12", "", "invalid values entered", ""},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + c.address + "/" + c.newvalue + "/" + c.oldvalue);
        tcheat entry;
        entry.code = "old";
        std::string message = c.values ? list.acceptvalues(entry, c.address, c.newvalue, c.oldvalue, "note")
                                       : list.acceptcode(entry, c.code, "note");
        EXPECT_EQ(message, c.message);
        if (message.empty()) {
            EXPECT_EQ(entry.code.substr(0, std::string(c.result).size()), c.result);
            EXPECT_EQ(entry.comment, "note");
        } else {
            EXPECT_EQ(entry.code, "old");
        }
    }
    // Editing an entry into its own code is no duplicate.
    EXPECT_EQ(list.acceptcode(list.cheats.front(), "125-67B", ""), "");
}

TEST(Cheatedit, ListLines)
{
    tcheat gg;
    gg.code = "125-67B-E6A";
    parsecode(gg);
    gg.cheatenabled = true;
    gg.patched = true;
    gg.comment = "lives";
    EXPECT_EQ(tcheatlist::linetext(gg), " 125-67B-E6A  GPE (4567)=12<-00  lives");
    tcheat gs;
    gs.code = "01FF12C0";
    parsecode(gs);
    EXPECT_EQ(tcheatlist::linetext(gs), " 01FF12C0     S-- (C012)=FF      ");
}

}  // namespace
