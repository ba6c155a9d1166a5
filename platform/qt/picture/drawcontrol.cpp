/*
 * A black, focus-less widget that lets the mouse pass through and stretches each direct child over
 * its whole area on every resize.
 */
#include "platform/qt/picture/drawcontrol.h"

#include <QPalette>

Tdrawcontrol::Tdrawcontrol(QWidget* parent) : QWidget(parent)
{
    setObjectName("drawcontrol");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

void Tdrawcontrol::resizeEvent(QResizeEvent*)
{
    for (QWidget* view : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        view->setGeometry(rect());
}
