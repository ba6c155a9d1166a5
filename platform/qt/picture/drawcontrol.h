#pragma once
#include <QWidget>

// The drawing surface inside the main window: the graphics output's view
// fills it. The main window places and sizes it; mouse events pass through
// to the main window, which handles them for the whole client area.
class Tdrawcontrol : public QWidget {
public:
    explicit Tdrawcontrol(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
