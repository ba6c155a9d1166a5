// The debugger's small companions: the SGB packet log of a program that
// sends commands, the debug joypads and the CPU meter.
#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "core/gb.h"
#include "platform/qt/debugger/cpumeter.h"
#include "platform/qt/debugger/debuggerqt.h"
#include "platform/qt/debugger/formdebugger.h"
#include "platform/qt/debugger/formdebugjoypad.h"
#include "platform/qt/debugger/formsgbpackets.h"
#include "tests/qt/fgbfixture.h"

namespace {

// A program for the Super Game Boy that pulses four packets from 0x0200
// through the joypad port, then idles: PAL01, a two-packet ATTR_LIN and a
// command numbered 25, which has no name.
void patchsgbprogram(const std::string& path)
{
    std::vector<uint8_t> packets(64, 0);
    packets[0] = 0x01;
    packets[1] = 0xAB;
    packets[16] = 5 * 8 + 2;
    packets[32] = 0x11;
    packets[48] = 0xC9;
    const std::pair<uint16_t, std::vector<uint8_t>> code[] = {
        {0x0100, {0x00, 0xC3, 0x50, 0x01}},  // NOP; JP 0150
        {0x0146, {0x03}},                    // made for the SGB
        {0x014B, {0x33}},
        {0x0150, {0x21, 0x00, 0x02,          // LD HL,0200
                  0x06, 0x04,                // LD B,4 packets
                  0xAF,                      // 0155: XOR A; the reset pulse
                  0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00,
                  0x16, 0x10,                // LD D,16 bytes
                  0x4E, 0x23,                // 015E: LD C,(HL); INC HL
                  0x1E, 0x08,                // LD E,8 bits
                  0xCB, 0x39,                // 0162: SRL C
                  0x3E, 0x20,                // LD A,20 (a zero)
                  0x30, 0x02,                // JR NC,+2
                  0x3E, 0x10,                // LD A,10 (a one)
                  0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00,
                  0x1D, 0x20, 0xEF,          // DEC E; JR NZ,0162
                  0x15, 0x20, 0xE8,          // DEC D; JR NZ,015E
                  0x3E, 0x20, 0xE0, 0x00,    // the stop bit, a zero
                  0x3E, 0x30, 0xE0, 0x00,
                  0x05, 0x20, 0xD4,          // DEC B; JR NZ,0155
                  0x18, 0xFE}},              // JR -2
        {0x0200, packets},
    };
    patchromfile(path, {std::begin(code), std::end(code)});
}

std::vector<std::string> memolines(const QPlainTextEdit* memo)
{
    std::vector<std::string> lines;
    const QString text = memo->toPlainText();
    if (!text.isEmpty())
        for (const QString& line : text.split('\n'))
            lines.push_back(line.toStdString());
    return lines;
}

TEST_F(fgbtest, SgbPacketLogShowsWhatTheProgramSends)
{
    settings.SystemMode = systemsgb;
    const std::string rom = writerom("packets.gb", "PACKETS");
    patchsgbprogram(rom);
    testfgb& w = open(rom);
    ASSERT_TRUE(w.loop().machine.sgbmode);
    TFormdebugger& debugger = w.debuggerfrontend().openwindow();
    debugger.sgbpacketscommand();
    TFormsgbpackets& form = debugger.sgbpacketswindow();
    EXPECT_EQ(form.windowTitle(), "SGB packets");
    for (int f = 0; f < 3; ++f)
        w.loop().machine.runframe();
    debugger.refresh();

    const std::vector<std::string> lines = memolines(form.memo);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1 00 PAL01    01.AB.00.00 00.00.00.00 00.00.00.00 00.00.00.00");
    EXPECT_EQ(lines[1].substr(0, 17), "2 05 ATTR_LIN 2A.");
    EXPECT_EQ(lines[2], std::string(14, ' ') + "11.00.00.00 00.00.00.00 00.00.00.00 00.00.00.00");
    EXPECT_EQ(lines[3].substr(0, 17), "1 19 unknown  C9.");

    form.clear();
    w.loop().machine.runframe();
    debugger.refresh();
    EXPECT_TRUE(memolines(form.memo).empty()) << "cleared, and nothing new was sent";
}

TEST_F(fgbtest, DebugJoypadsHoldButtons)
{
    tgb& machine = open(writerom("pads.gb", "PADS")).loop().machine;
    TFormdebugjoypad form(machine);
    form.refresh(false);
    for (int player = 1; player < 4; ++player)
        EXPECT_FALSE(form.buttons[player][0]->isEnabled()) << player;

    auto abutton = [&] {
        machine.writemem(0xFF00, 0x10);  // the button lines
        return (machine.readmem(0xFF00) & 0x01) == 0;
    };
    form.buttons[0][4]->click();  // A
    EXPECT_EQ(machine.joyinput2[0], 0x10u);
    EXPECT_TRUE(abutton());
    form.refresh(false);
    EXPECT_TRUE(abutton()) << "a refresh in the same mode lets nothing go";
    form.buttons[0][4]->click();
    EXPECT_EQ(machine.joyinput2[0], 0u);
    EXPECT_FALSE(abutton());

    // Joypads 1-3 come with SGB mode and go with it, letting go of their
    // buttons; joypad 0 keeps its own.
    form.refresh(true);
    form.buttons[0][5]->click();
    form.buttons[2][5]->click();
    EXPECT_EQ(machine.joyinput2[2], 0x20u);
    form.refresh(false);
    EXPECT_FALSE(form.buttons[2][5]->isChecked());
    EXPECT_FALSE(form.buttons[2][5]->isEnabled());
    EXPECT_EQ(machine.joyinput2[2], 0u);
    EXPECT_EQ(machine.joyinput2[0], 0x20u);
}

TEST(cpumeter, AveragesReportsOnlyWhileSwitchedOn)
{
    const settingsblock active = activesettings, saved = savedsettings;
    tcpumetercontrol meter(nullptr);
    double t = 1.0;
    meter.now = [&] { return t; };

    activesettings.CpuMeter = false;
    meter.feedmeter(0.5, false);
    EXPECT_FALSE(meter.reported());
    EXPECT_EQ(meter.value(), 0.0);

    activesettings.CpuMeter = true;
    meter.feedmeter(0.5, false);
    EXPECT_TRUE(meter.reported());
    EXPECT_EQ(meter.value(), 0.5);
    t += 0.005;
    meter.feedmeter(1.0, true);
    EXPECT_EQ(meter.value(), 0.5) << "too soon to repaint";
    t += 0.015;
    meter.feedmeter(0.2, true);
    EXPECT_DOUBLE_EQ(meter.value(), 0.6) << "the mean of the reports since the last repaint";

    savedsettings.CpuMeter = true;
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&meter, &click);
    EXPECT_FALSE(activesettings.CpuMeter);
    EXPECT_FALSE(savedsettings.CpuMeter);
    activesettings = active;
    savedsettings = saved;
}

}  // namespace
