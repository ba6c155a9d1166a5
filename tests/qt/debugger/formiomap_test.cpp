// The I/O map on the machine of a running main window: decoding, the
// interrupt predictions, the user's counter and the bit boxes.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <deque>

#include "core/gb.h"
#include "platform/qt/debugger/debuggerqt.h"
#include "platform/qt/debugger/formdebugger.h"
#include "platform/qt/debugger/formiomap.h"
#include "tests/qt/fgbfixture.h"

namespace {

// Fixture on top of fgbtest; each test opens a main window on a generated ROM and builds its own
// TFormiomap over the machine of that window's loop.
class iomaptest : public fgbtest {
protected:
    // With colour set, writerom makes a ROM that starts the machine in colour mode, as SpeedSwitch
    // checks through gbcmode. The reference points into the window's loop, so it is valid only
    // while that window lives.
    tgb& start(bool colour = false)
    {
        open(writerom("io.gb", "IO", colour));
        return window->loop().machine;
    }

    // Converts to std::string so the checks can compare against plain string literals.
    static std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }
};

TEST_F(iomaptest, DecodesTheRegisters)
{
    tgb& machine = start();
    machine.writemem(0xFF40, 0x97);  // LCD, BG and OBJ on, 8x16 sprites, tiles at 8000
    machine.writemem(0xFF41, 0x48);  // LY=LYC and HBlank sources
    machine.writemem(0xFF45, 0x90);
    machine.writemem(0xFF1A, 0x00);  // wave channel off: wave RAM is the CPU's
    // Byte i of wave RAM gets i*0x11, so the sixteen bytes run 00, 11, 22 ... FF and the wave
    // label shows them as four groups of eight hex digits.
    for (int i = 0; i < 16; ++i)
        machine.writemem(static_cast<uint16_t>(0xFF30 + i), static_cast<uint8_t>(i * 0x11));
    // The form is built after every write, and no refresh is called before the checks, so it must
    // already show these values when constructed.
    TFormiomap form(machine);

    EXPECT_EQ(text(form.registerfield(0xFF45)), "90");
    EXPECT_EQ(text(form.registerfield(0xFF40)), "97");
    // Per-bit texts for LCDC 0x97 = 1001 0111: bits 0, 1, 2, 4 and 7 are set, so bit 3 clear gives
    // 9800-9bff, bit 4 set gives 8000-8fff, bit 5 clear gives off and bit 6 clear gives 9800-9bff.
    const char* expected[8] = {"on", "on", "8x16", "9800-9bff", "8000-8fff", "off", "9800-9bff", "on"};
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(form.lcdcbits[bit]->isChecked(), ((0x97 >> bit) & 1) != 0);
        EXPECT_EQ(text(form.lcdctexts[bit]), expected[bit]);
    }
    // STAT 0x48 sets bits 6 and 3, which are entries 0 and 3 of this table; the fifth entry stays
    // false and is never checked.
    const bool stat[5] = {true, false, false, true};  // b6, b5, b4, b3; b2 is the machine's
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.statbits[i]->isChecked(), stat[i]) << i;
    // The mode bits belong to the machine, so the expected text is read back from STAT rather than
    // fixed.
    EXPECT_EQ(text(form.statmode), std::to_string(machine.readmem(0xFF41) & 3));
    EXPECT_EQ(form.wave->text(), "00112233 44556677 8899AABB CCDDEEFF");
    EXPECT_EQ(text(form.rombank), "1");
    EXPECT_EQ(text(form.soundcontrol[1]), "F3") << "NR51 after reset";
    EXPECT_EQ(form.windowTitle(), "rux IO map");
    EXPECT_EQ(form.size(), QSize(540, 356));
}

TEST_F(iomaptest, Predictions)
{
    tgb& machine = start();
    TFormiomap form(machine);
    // As this test uses them, slot 0 is VBlank, 1 LCD STAT, 2 timer and 3 serial transfer; slot 4
    // is the user counter shown in UserCounter. The value -1 means nothing is due.
    int32_t due[5];
    // Writes STAT and LYC, recomputes every prediction and returns only the LCD STAT one; due[0]
    // is refreshed as a side effect.
    auto lcd = [&](uint8_t stat, uint8_t lyc) {
        machine.writemem(0xFF41, stat);
        machine.writemem(0xFF45, lyc);
        form.predictions(due);
        return due[1];
    };

    ASSERT_TRUE(machine.LCDC & 0x80);
    EXPECT_EQ(lcd(0x00, 0), -1) << "no source enabled";
    // The VBlank moment must fall within one frame of 35112 units.
    const int32_t vblank = due[0];
    EXPECT_GE(vblank, 0);
    EXPECT_LT(vblank, 35112);
    EXPECT_EQ(lcd(0x10, 0), vblank) << "the mode 1 source fires with VBlank";
    // LYC 144 matches the first VBlank line, so the coincidence fires at the same moment as
    // VBlank.
    EXPECT_EQ(lcd(0x40, 144), vblank) << "line 144 starts VBlank";
    EXPECT_EQ(lcd(0x40, 154), -1) << "a line that never comes";
    const int32_t hblank = lcd(0x08, 0);
    EXPECT_GE(hblank, 0);
    EXPECT_LT(hblank, 2509);
    const int32_t line90 = lcd(0x40, 0x90);
    // With both the HBlank and the LY=LYC source on, the prediction is whichever of the two comes
    // first.
    EXPECT_EQ(lcd(0x48, 0x90), std::min(hblank, line90));

    machine.writemem(0xFF07, 0x00);
    form.predictions(due);
    EXPECT_EQ(due[2], -1) << "timer stopped";
    EXPECT_EQ(due[3], -1) << "no transfer";
    machine.writemem(0xFF07, 0x05);  // every 16 units at normal speed
    machine.writemem(0xFF05, 0xFF);
    machine.timermasks();
    form.predictions(due);
    EXPECT_GE(due[2], 0);
    EXPECT_LE(due[2], 16) << "TIMA at FF overflows on its next step";

    // With the LCD off nothing of the LCD is due.
    machine.writemem(0xFF41, 0x78);
    // LCDC 0x11 clears bit 7 while STAT 0x78 enables every source, so the dashes can only come
    // from the LCD being off.
    machine.writemem(0xFF40, 0x11);
    // refresh writes the predictions into the text fields, showing "-" for anything not due.
    form.refresh();
    EXPECT_EQ(text(form.prediction[0]), "-");
    EXPECT_EQ(text(form.prediction[1]), "-");
}

// The Joypad row is the user's stopwatch, set through the debugger window.
TEST_F(iomaptest, UserCounter)
{
    tgb& machine = start();
    TFormdebugger& debugger = window->debuggerfrontend().openwindow();
    // Consumed one per usercountercommand call: "0" and "35000" are taken, "zz" is refused,
    // nullopt is a cancel, and the last "0" restarts the count for the frame below.
    std::deque<std::optional<std::string>> answers = {"0", "35000", "zz", std::nullopt, "0"};
    std::vector<std::string> titles, shown;
    // Stub dialog that records the title and the prefilled text of each prompt, then pops the next
    // queued answer.
    debugger.input = [&](const std::string& title, const std::string&, const std::string& text) {
        titles.push_back(title);
        shown.push_back(text);
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    };
    TFormiomap& form = debugger.iomapwindow();
    EXPECT_FALSE(form.isVisible()) << "the command does not show the map";
    // The refused "zz" and the cancelled prompt both leave the counter at 35000.
    const char* reads[4] = {"0", "35000", "35000", "35000"};
    for (const char* expected : reads) {
        debugger.usercountercommand();
        EXPECT_EQ(text(form.prediction[4]), expected);
    }
    EXPECT_EQ(titles.front(), "user clocks counter value");
    EXPECT_EQ(shown[1], "0") << "the box starts from the counter as it reads";
    EXPECT_EQ(shown[2], "35000");

    debugger.usercountercommand();
    // The fifth command has just set the counter to 0; after one frame it must equal the units run
    // since, wrapped modulo the 35112-unit frame.
    const int32_t start = machine.framepos();
    machine.runframe();
    form.refresh();
    EXPECT_EQ(form.usercounter(), (machine.framepos() - start + 35112) % 35112) << "one a unit, wrapping per frame";
}

// With RegClick on, a box flips its bit and no other; with it off, a click
// changes nothing and the box shows the machine again.
TEST_F(iomaptest, BitBoxes)
{
    struct tcase {
        const char* name;
        int index;  // LCDC 0-7, STAT 10-14 (b6 first), IF 20-24, IE 30-34
        uint16_t address;
        uint8_t bit;  // 0: never the user's to change
    };
    const tcase cases[] = {
        {"LCDC OBJ", 1, 0xFF40, 0x02},
        {"LCDC LCD", 7, 0xFF40, 0x80},
        {"STAT HBlank", 13, 0xFF41, 0x08},
        {"STAT LY=LYC flag", 14, 0xFF41, 0},
        {"IF VBlank", 20, 0xFF0F, 0x01},
        {"IE Timer", 32, 0xFFFF, 0x04},
    };
    // Maps the encoded index of a case onto the matching checkbox array.
    auto boxof = [](TFormiomap& form, int index) {
        if (index < 8)
            return form.lcdcbits[index];
        if (index < 20)
            return form.statbits[index - 10];
        return index < 30 ? form.ifbits[index - 20] : form.iebits[index - 30];
    };
    tgb& machine = start();
    // IE 0x11 leaves the Timer bit 0x04 clear, so clicking its box sets it.
    machine.writemem(0xFFFF, 0x11);
    // The same cases run first with RegClick on and then off.
    for (bool regclick : {true, false}) {
        activesettings.RegClick = regclick;
        for (const tcase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (regclick ? " on" : " off"));
            // A new form for each case, so every box starts out showing the machine's current
            // value.
            TFormiomap form(machine);
            const uint8_t ie = machine.readmem(0xFFFF), lcdc = machine.readmem(0xFF40);
            const uint8_t before = machine.readmem(c.address);
            QCheckBox* box = boxof(form, c.index);
            box->click();
            const uint8_t after = machine.readmem(c.address);
            // Only the case's own bit may flip; with RegClick off, or for a bit the user may not
            // change, the register stays as it was.
            EXPECT_EQ(after ^ before, regclick ? c.bit : 0);
            // For the LY=LYC flag case the bit is 0, so the box is compared against 0x04, the flag
            // bit the machine keeps.
            EXPECT_EQ(box->isChecked(), (after & (c.bit ? c.bit : 0x04)) != 0) << "the box shows the machine";
            // A click must not leak into IE or LCDC when it targets another register.
            if (c.address != 0xFFFF) {
                EXPECT_EQ(machine.readmem(0xFFFF), ie);
            }
            if (c.address != 0xFF40) {
                EXPECT_EQ(machine.readmem(0xFF40), lcdc);
            }
            // Restores the register so later cases start from the same state; otherwise the LCDC
            // LCD click would leave the LCD off.
            if (regclick && c.bit)
                machine.writemem(c.address, before);
        }
    }
}

TEST_F(iomaptest, SpeedSwitch)
{
    tgb& machine = start(true);
    ASSERT_TRUE(machine.gbcmode);
    // With RegClick off the click must leave single speed in place; with it on, the speed
    // switches.
    for (bool regclick : {false, true}) {
        activesettings.RegClick = regclick;
        TFormiomap form(machine);
        form.doublespeed->click();
        EXPECT_EQ(machine.doublespeed, regclick);
        EXPECT_EQ(form.doublespeed->isChecked(), machine.doublespeed);
        // Whatever RegClick is, the halted box ends up matching the CPU's HALT flag.
        form.halted->click();
        EXPECT_EQ(form.halted->isChecked(), machine.cpu.HALT);
    }
}

}  // namespace
