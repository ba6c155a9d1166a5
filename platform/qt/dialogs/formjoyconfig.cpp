/*
 * Binds a range of joypad actions one at a time to whatever input the user holds. Each timer tick
 * polls the tjoycapture for a newly held code, appends it to codes, then waits until that same
 * code is released before asking for the next action, so one long press never binds two actions.
 * Keys reach the capture only through keysdown, which this window's own key events fill;
 * controller input comes from the pads opened in the constructor. Once codes holds count entries
 * (skipped ones as -1), the dialog accepts itself. paintEvent draws the pad from the spots table
 * and the current state.
 */
#include "platform/qt/dialogs/formjoyconfig.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "frontend/joyactions.h"
#include "frontend/keytranslate.h"
#include "platform/sdl/joysourcesdl.h"

namespace {

// Where each action sits on the drawn joypad, in a 300 x 120 box.
struct tspot {
    int x, y;
};
// Indexed directly by action number, so it needs one entry for each of the joyactioncount actions;
// each entry is the top-left corner of a 60 x 18 label box.
constexpr tspot spots[joyactioncount] = {
    {70, 45},  {10, 45},  {40, 15},  {40, 75},  {260, 35}, {220, 55}, {110, 95}, {170, 95}, {260, 5},
    {220, 25}, {10, 105}, {60, 105}, {110, 5},  {170, 5},  {110, 50}, {170, 50}, {220, 95},
};
constexpr int padwidth = 300, padheight = 125;

}  // namespace

TFormjoyconfig::TFormjoyconfig(tclock& clock, bool controllers, int first, int count, QWidget* parent,
                               tcontrolleropener opener)
    : QDialog(parent), clock(clock), controllers(controllers), first(first), count(count), capture(clock)
{
    setObjectName("Formjoyconfig");
    setWindowTitle("rux joypad config");
    auto* layout = new QVBoxLayout(this);
    // Leaves empty room above the status line for the pad that paintEvent draws at offset 10,10.
    layout->addSpacing(padheight + 10);
    status = new QLabel(this);
    status->setObjectName("status");
    layout->addWidget(status);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton("Cancel", this);
    skipbutton = new QPushButton("Skip", this);
    // Space and Enter are keys to bind, not button presses.
    cancel->setFocusPolicy(Qt::NoFocus);
    skipbutton->setFocusPolicy(Qt::NoFocus);
    cancel->setAutoDefault(false);
    skipbutton->setAutoDefault(false);
    buttons->addWidget(skipbutton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(skipbutton, &QPushButton::clicked, this, &TFormjoyconfig::skip);
    setMinimumWidth(padwidth + 20);

    if (controllers) {
        if (!opener)
            opener = [](int id) { return tjoysourcesdl::open(id); };
        // Every one of the controllerids ids is opened and registered under its own id, so a press
        // on any connected controller is caught; capture.controller() later tells which one gave
        // the code.
        for (int id = 0; id < controllerids; ++id) {
            pads.push_back(std::make_unique<tjoywindows>(id, opener(id), clock));
            capture.adddevice(*pads.back(), id);
        }
    } else {
        // The keyboard source sees a key as held only while it is in keysdown; its second callback
        // lets it read input while this window is active, or while the window is hidden and begin
        // and tick are driven directly.
        keyboard = std::make_unique<tjoywinkb>([this](int code) { return keysdown.count(code) > 0; },
                                               [this] { return isActiveWindow() || !isVisible(); });
        // Registered with -1, the id used for the keyboard.
        capture.adddevice(*keyboard, -1);
    }
    timer.setInterval(pollms);
    connect(&timer, &QTimer::timeout, this, &TFormjoyconfig::tick);
}

TFormjoyconfig::~TFormjoyconfig() = default;

void TFormjoyconfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // begin is guarded by started, so a later show event does not restart the capture or drop
    // codes already taken.
    begin();
    timer.start();
}

void TFormjoyconfig::begin()
{
    if (started)
        return;
    started = true;
    codes.clear();
    capture.start();
    nextaction();
}

QString TFormjoyconfig::prompt() const { return status->text(); }

void TFormjoyconfig::nextaction()
{
    // Clearing waitrelease is what lets tick poll for a fresh press again.
    waitrelease.reset();
    // With first 0 and count 8, the eighth code or skip makes this true and the dialog closes;
    // otherwise the prompt names the action at first + codes.size().
    if (static_cast<int>(codes.size()) >= count) {
        finish();
        return;
    }
    status->setText(QString("press and hold the button for ") + joyactionnames[action()]);
    update();
}

void TFormjoyconfig::tick()
{
    if (!started)
        return;
    // While a code is held, only its release moves on; nothing else is recorded in the meantime.
    if (waitrelease) {
        if (capture.released(*waitrelease))
            nextaction();
        return;
    }
    if (static_cast<int>(codes.size()) >= count)
        return;
    std::optional<tjoycapture::tcode> taken = capture.poll();
    if (!taken)
        return;
    codes.push_back(taken->code);
    // Overwritten with every captured code, so the controller that gave the last code is the one
    // reported.
    if (controllers)
        controllerid = capture.controller();
    waitrelease = taken;
    status->setText("release button");
    update();
}

void TFormjoyconfig::skip()
{
    // Ignored before begin or once every action is filled, so a late click cannot push codes past
    // count.
    if (!started || static_cast<int>(codes.size()) >= count)
        return;
    codes.push_back(-1);
    nextaction();
}

void TFormjoyconfig::finish()
{
    timer.stop();
    accept();
}

void TFormjoyconfig::keyPressEvent(QKeyEvent* event)
{
    int vk = qtkeytovk(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    // Codes outside 0..255 are not stored, so keys without a translation never count as held.
    if (vk >= 0 && vk < 256)
        keysdown.insert(vk);
}

void TFormjoyconfig::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat releases arrive while the key is still down; skipping them keeps it in keysdown
    // until the real release.
    if (event->isAutoRepeat())
        return;
    keysdown.erase(qtkeytovk(event->key(), event->modifiers().testFlag(Qt::KeypadModifier)));
}

// The joypad: every action of the range as a labelled box, the one asked
// for in red while it waits and in green while it waits for the release.
void TFormjoyconfig::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.translate(10, 10);
    painter.drawRoundedRect(0, 0, padwidth, padheight, 12, 12);
    // The joyactioncount bound keeps spots indexing in range even when first + count reaches past
    // the last action.
    for (int a = first; a < first + count && a < joyactioncount; ++a) {
        QRect box(spots[a].x, spots[a].y, 60, 18);
        bool asked = started && a == action();
        painter.fillRect(box, asked ? (waitrelease ? QColor(Qt::green) : QColor(Qt::red)) : palette().base().color());
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignCenter, joyactionnames[a]);
    }
}
