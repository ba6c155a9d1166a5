#pragma once
#include <functional>

#include "platform/qt/picture/drawcontrol.h"

// The bar beside the debugger's register view: the share of each frame the
// emulated CPU spent running rather than halted, averaged over the frames
// of each repaint. Green at normal speed, orange at double speed, grey
// before the first report; a double click switches it (CpuMeter) on or off.
class tcpumetercontrol : public Tdrawcontrol {
public:
    explicit tcpumetercontrol(QWidget* parent);

    // One frame's report from the main loop.
    void feedmeter(double share, bool doublespeed);

    double value() const { return shown; }
    bool reported() const { return anyreport; }
    // After a double click switched CpuMeter.
    std::function<void()> switched;
    // Seconds of a monotonic clock; tests give their own.
    std::function<double()> now;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double sum = 0;
    int count = 0;
    double shown = 0;
    bool anyreport = false;
    bool fast = false;  // double speed at the last report
    double lastpaint = 0;
};
