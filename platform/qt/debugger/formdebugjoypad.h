#pragma once
#include <QWidget>

class QCheckBox;
class QGroupBox;
class tgb;

// "joypads": buttons held down from the debugger, for each of the four
// players. The machine keeps them apart from the real input (`joyinput2`),
// so a held button stays down whatever the keyboard does. Joypads 1-3 only
// exist in SGB mode.
class TFormdebugjoypad : public QWidget {
public:
    explicit TFormdebugjoypad(tgb& machine);

    // Enables joypads 1-3 in SGB mode; a pad that goes away lets go of its
    // buttons.
    void refresh(bool sgbmode);

    // By player, then by the bit of the machine's joypad words: 0 right,
    // 1 left, 2 up, 3 down, 4 A, 5 B, 6 select, 7 start.
    QCheckBox* buttons[4][8];
    QGroupBox* pads[4];
    static constexpr const char* caption = "joypads";

private:
    void buttonclicked(int player, int bit, bool down);

    tgb& machine;
    int appliedmode = -1;  // SGB mode last applied, -1 before the first
};
