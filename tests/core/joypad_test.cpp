// The joypad register: select lines, opposite directions, the players'
// words, the interrupt line and the SGB's player number.
#include "gbfixture.h"

namespace {

using Joypad = tgbtest;

enum : int { right = 0, left = 1, up = 2, down = 3, buttona = 4, buttonb = 5, selectbutton = 6, startbutton = 7 };

void press(tgb& gb, uint32_t bits, int player = 0)
{
    for (int bit = 0; bit < 8; bit++)
        if (bits >> bit & 1)
            gb.setjoybit(player, bit, true);
}

TEST_F(Joypad, SelectLines)
{
    struct tcase {
        uint32_t pressed;
        uint8_t select;
        uint8_t expected;
    };
    const tcase cases[] = {
        {1 << right | 1 << buttona, 0x20, 0xEE},
        {1 << right | 1 << buttona, 0x10, 0xDE},
        {1 << right | 1 << buttona, 0x00, 0xCE},
        {1 << right | 1 << buttona, 0x30, 0xFF},
        {1 << down | 1 << startbutton, 0x20, 0xE7},
        {1 << down | 1 << startbutton, 0x10, 0xD7},
        {1 << up | 1 << selectbutton | 1 << buttonb, 0x00, 0xC9},
        {0, 0x20, 0xEF},
        {0xFF, 0xF0, 0xFF},  // only bits 4-5 of the write count
        {1 << left, 0xEF, 0xED},
    };
    for (const tcase& t : cases) {
        start(op::spin, thw::dmg);
        write(0xFF00, t.select);
        press(*gb, t.pressed);
        EXPECT_EQ(read(0xFF00), t.expected) << std::hex << t.pressed << " " << int(t.select);
    }
}

TEST_F(Joypad, OppositeDirections)
{
    struct tcase {
        bool allowed;
        uint32_t pressed, debug;
        uint8_t expected;  // directions selected
    };
    const tcase cases[] = {
        {false, 1 << left | 1 << right, 0, 0xEF},
        {false, 1 << up | 1 << down, 0, 0xEF},
        {false, 1 << left | 1 << right | 1 << up, 0, 0xEB},
        {false, 0x0F, 0, 0xEF},
        {true, 1 << left | 1 << right, 0, 0xEC},
        {true, 0x0F, 0, 0xE0},
        // The debug joypad's buttons are not filtered.
        {false, 0, 1 << left | 1 << right, 0xEC},
        {false, 1 << left | 1 << right, 1 << right, 0xEE},
    };
    for (const tcase& t : cases) {
        activesettings.JoyOpposite = t.allowed;
        start(op::spin, thw::dmg);
        write(0xFF00, 0x20);
        gb->joyinput2[0] = t.debug;
        press(*gb, t.pressed);
        gb->updatejoypad();
        EXPECT_EQ(read(0xFF00), t.expected) << std::hex << t.pressed << " " << t.debug << " " << t.allowed;
    }
}

// Outside SGB mode the first two players' buttons both count; the second
// player's go to the cable instead while it is connected.
TEST_F(Joypad, SecondPlayer)
{
    start(op::spin, thw::dmg);
    write(0xFF00, 0x10);
    gb->setjoybit(1, buttonb, true);
    EXPECT_EQ(read(0xFF00), 0xDD);
    gb->setjoybit(0, buttona, true);
    EXPECT_EQ(read(0xFF00), 0xDC);
    gb->setjoybit(1, buttonb, false);
    EXPECT_EQ(read(0xFF00), 0xDE);

    start(op::spin, thw::dmg);
    link.connected = true;
    write(0xFF00, 0x10);
    gb->setjoybit(1, buttonb, true);
    EXPECT_EQ(read(0xFF00), 0xDF);
    EXPECT_EQ(gb->joyinput[1], 0u);
    EXPECT_EQ(link.sent, (std::vector<std::vector<int>>{{1, buttonb, 1}}));
    gb->setjoybit(0, buttona, true);
    EXPECT_EQ(read(0xFF00), 0xDE) << "the first player stays local";
}

// The joypad line is high while a selected input reads 0; a request comes
// when it rises, and it wakes a sleeping CPU.
TEST_F(Joypad, InterruptLine)
{
    start(op::haltspin, thw::dmg);
    write(0xFFFF, 0x10);
    runframes(1);
    ASSERT_TRUE(gb->cpu.HALT);
    write(0xFF00, 0x10);
    write(0xFF0F, 0x00);

    gb->setjoybit(0, up, true);  // not selected
    EXPECT_EQ(read(0xFF0F) & 0x10, 0);
    EXPECT_TRUE(gb->cpu.HALT);

    gb->setjoybit(0, buttona, true);
    EXPECT_EQ(read(0xFF0F) & 0x10, 0x10);
    EXPECT_FALSE(gb->cpu.HALT) << "woken";

    write(0xFF0F, 0x00);
    gb->setjoybit(0, buttonb, true);
    EXPECT_EQ(read(0xFF0F) & 0x10, 0) << "the line was already high";

    gb->setjoybit(0, buttona, false);
    gb->setjoybit(0, buttonb, false);
    gb->setjoybit(0, buttona, true);
    EXPECT_EQ(read(0xFF0F) & 0x10, 0x10);

    // Selecting the lines while a button is held raises it too.
    write(0xFF00, 0x30);
    write(0xFF0F, 0x00);
    write(0xFF00, 0x10);
    EXPECT_EQ(read(0xFF0F) & 0x10, 0x10);
}

// In SGB mode the register shows the SGB's current player: with both lines
// deselected the low bits read the player number inverted.
TEST_F(Joypad, SgbPlayers)
{
    start(op::spin, thw::sgb);
    ASSERT_TRUE(gb->sgbmode);
    gb->setjoybit(2, buttona, true);
    gb->setjoybit(0, buttonb, true);

    struct tcase {
        int player;
        uint8_t select;
        uint8_t expected;
    };
    const tcase cases[] = {
        {0, 0x30, 0xFF}, {1, 0x30, 0xFE}, {2, 0x30, 0xFD}, {3, 0x30, 0xFC},
        {0, 0x10, 0xDD}, {2, 0x10, 0xDE}, {1, 0x10, 0xDF},
    };
    for (const tcase& t : cases) {
        sgb.sgb_joypad_current = t.player;
        write(0xFF00, t.select);
        EXPECT_EQ(read(0xFF00), t.expected) << "player " << t.player << ", P1 " << std::hex << int(t.select);
    }

    // The SGB sees every P1 write first, with the register as it was.
    sgb.joypad.clear();
    sgb.sgb_joypad_current = 0;
    write(0xFF00, 0x30);
    write(0xFF00, 0x20);
    write(0xFF00, 0x10);
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {{0x30, 0xDF}, {0x20, 0xFF}, {0x10, 0xEF}};
    EXPECT_EQ(sgb.joypad, expected);

    start(op::spin, thw::dmg);
    write(0xFF00, 0x30);
    EXPECT_TRUE(sgb.joypad.empty()) << "not in DMG mode";
}

}  // namespace
