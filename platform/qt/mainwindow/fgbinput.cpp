// The main window's input: keys to the keyboard device, the mouse (dragging
// a borderless window, the cursor hidden by the joypad), dropped files, the
// pop-up menu, and painting around the drawing surface.
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "frontend/keytranslate.h"
#include "base/settings.h"
#include "platform/qt/debugger/debuggerqt.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/mainwindow/fgbmenu.h"

namespace {

constexpr int cursorslack = 3;  // pixels the mouse moves before the cursor shows again

bool isenter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The keyboard device knows key codes 0-255 only.
int keycode(const QKeyEvent* event)
{
    int vk = qtkeytovk(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    return vk >= 0 && vk < 256 ? vk : -1;
}

}  // namespace

void Tfgb::keyPressEvent(QKeyEvent* event)
{
    // Held keys stay down in the device; the repeats add nothing.
    if (event->isAutoRepeat())
        return;
    int key = event->key();
    if (isenter(key) && event->modifiers().testFlag(Qt::AltModifier)) {
        altenter();
        return;
    }
    // The menu's F5-F8 shortcuts are off in exclusive full screen.
    if (exclusive && key >= Qt::Key_F5 && key <= Qt::Key_F8)
        mainloop.togglechannel(key - Qt::Key_F5 + 1);
    int vk = keycode(event);
    Qt::KeyboardModifiers mods = event->modifiers();
    if (mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::ShiftModifier))
        debugoverlaykey(vk);
    if (vk >= 0)
        mainloop.input.keyboard().keydown(vk);
}

// Ctrl+Shift+9, 8 and 7 switch the loop's debug overlays. The key code is
// that of the key (Shift makes Qt report "(" for 9 on most layouts).
void Tfgb::debugoverlaykey(int vk)
{
    switch (vk) {
    case '9':
        mainloop.overlays.toggle(tdebugoverlays::latency);
        break;
    case '8':
        mainloop.overlays.toggle(tdebugoverlays::timing);
        break;
    case '7':
        mainloop.overlays.toggle(tdebugoverlays::palettetest);
        break;
    default:
        break;
    }
}

void Tfgb::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    int vk = keycode(event);
    if (vk >= 0)
        mainloop.input.keyboard().keyup(vk);
}

// Tab is a joypad key like any other, not a focus change.
bool Tfgb::focusNextPrevChild(bool) { return false; }

void Tfgb::mousePressEvent(QMouseEvent* event)
{
    dragorigin = event->globalPosition().toPoint();
    // Docked in the debugger this window gets no activation of its own;
    // a click on the game means the game, not the next step.
    if (activesettings.DebugScreen) {
        formactivate();
        debugger->keepwindow = false;
    }
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    enterexclusive();
}

void Tfgb::mouseMoveEvent(QMouseEvent* event)
{
    QPoint at = event->globalPosition().toPoint();
    // A borderless window is moved by dragging it anywhere.
    if (!activesettings.DebugScreen && activesettings.NoWindow && windowState() == Qt::WindowNoState &&
        dragging) {
        move(pos() + at - dragorigin);
        dragorigin = at;
    }
    mousepos = at;
    bool moved = std::abs(mousepos.x() - cursorhidepos.x()) > cursorslack ||
                 std::abs(mousepos.y() - cursorhidepos.y()) > cursorslack;
    if (moved && !exclusive)
        unsetCursor();
}

void Tfgb::mouseReleaseEvent(QMouseEvent*) { dragging = false; }

void Tfgb::mouseDoubleClickEvent(QMouseEvent*) { doubleclick(); }

void Tfgb::contextMenuEvent(QContextMenuEvent* event)
{
    preparemenu();
    menu->menu->exec(event->globalPos());
}

void Tfgb::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Only the first of several dropped files counts.
void Tfgb::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    dropfile(urls.first().toLocalFile().toStdString());
}

void Tfgb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    paintpicture(painter);
}
