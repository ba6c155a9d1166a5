#include "platform/qt/debugger/cpumeter.h"

#include <QPainter>
#include <QStyleOptionFrame>
#include <chrono>
#include <cmath>

#include "base/settings.h"
#include "platform/qt/debugger/debuggerlook.h"

tcpumetercontrol::tcpumetercontrol(QWidget* parent) : Tdrawcontrol(parent)
{
    setObjectName("cpumeter");
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAutoFillBackground(false);
    now = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

// Repainting every frame would cost more than the meter is worth: the
// reports add up until 15 ms have passed.
void tcpumetercontrol::feedmeter(double share, bool doublespeed)
{
    if (!activesettings.CpuMeter)
        return;
    sum += share;
    ++count;
    anyreport = true;
    fast = doublespeed;
    const double t = now();
    if (t - lastpaint >= 0.015) {
        shown = sum / count;
        sum = 0;
        count = 0;
        lastpaint = t;
        update();
    }
}

void tcpumetercontrol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    if (!activesettings.CpuMeter) {
        anyreport = false;
        painter.fillRect(rect(), palette().color(QPalette::Button));
    } else {
        QColor bar = Qt::gray, back = Qt::gray;
        if (anyreport) {
            bar = fast ? settingcolour(0x00AAFF) : QColor(Qt::green);
            back = fast ? settingcolour(0x004466) : settingcolour(0x006600);
        }
        const int height = static_cast<int>(std::lround(inside.height() * shown));
        painter.fillRect(inside.x(), inside.y(), inside.width(), inside.height() - height, back);
        painter.fillRect(inside.x(), inside.bottom() + 1 - height, inside.width(), height, bar);
    }
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
}

// The main loop reads the setting every frame, so the switch takes effect
// with the next one.
void tcpumetercontrol::mouseDoubleClickEvent(QMouseEvent*)
{
    activesettings.CpuMeter = savedsettings.CpuMeter = !activesettings.CpuMeter;
    if (switched)
        switched();
    update();
}
