#include "platform/qt/debugger/formdebugjoypad.h"

#include <QCheckBox>
#include <QGroupBox>

#include "core/gb.h"

namespace {

// Where each button's box sits in its pad, by bit: the cross on the left,
// select and start below it, B and A on the right with A a little higher.
struct tplace {
    const char* name;
    int x, y;
};
const tplace places[8] = {
    {"right", 112, 36}, {"left", 4, 36},  {"up", 58, 18},       {"down", 58, 54},
    {"A", 226, 30},     {"B", 170, 40},   {"select", 4, 78},    {"start", 112, 78},
};
constexpr int padwidth = 280, padheight = 104;

}  // namespace

TFormdebugjoypad::TFormdebugjoypad(tgb& gb) : QWidget(nullptr, Qt::Window), machine(gb)
{
    setObjectName("Formdebugjoypad");
    setWindowTitle(caption);
    for (int player = 0; player < 4; ++player) {
        pads[player] = new QGroupBox(QString("joypad %1").arg(player), this);
        pads[player]->setGeometry(4 + (player % 2) * (padwidth + 4), 4 + (player / 2) * (padheight + 4), padwidth,
                                  padheight);
        for (int bit = 0; bit < 8; ++bit) {
            QCheckBox* box = new QCheckBox(places[bit].name, pads[player]);
            box->move(places[bit].x, places[bit].y);
            connect(box, &QCheckBox::toggled, this, [this, player, bit](bool on) { buttonclicked(player, bit, on); });
            buttons[player][bit] = box;
        }
    }
    setFixedSize(2 * padwidth + 12, 2 * padheight + 12);
}

// `toggled` rather than `clicked`: an unticked box lets go of its button
// whether the user or a mode change unticked it.
void TFormdebugjoypad::buttonclicked(int player, int bit, bool down)
{
    uint32_t& held = machine.joyinput2[player];
    const uint32_t mask = 1u << bit;
    if (((held & mask) != 0) == down)
        return;
    held = down ? held | mask : held & ~mask;
    machine.updatejoypad();
}

void TFormdebugjoypad::refresh(bool sgbmode)
{
    if (appliedmode == static_cast<int>(sgbmode))
        return;
    appliedmode = sgbmode;
    for (int player = 1; player < 4; ++player)
        for (QCheckBox* box : buttons[player])
            if (box->isEnabled() != sgbmode) {
                box->setEnabled(sgbmode);
                box->setChecked(false);
            }
}
