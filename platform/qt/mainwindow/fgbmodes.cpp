// The main window's modes: normal, borderless, maximised, full screen and
// stretched full screen (Windowmode 0-4), the layout of the drawing
// surface inside the window, and the commands that switch between them.
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTimer>
#include <utility>

#include "base/settings.h"
#include "platform/qt/picture/drawcontrol.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/mainwindow/fgbmenu.h"

namespace {

constexpr int lcdwidth = 160, lcdheight = 144;
// A window manager that adds no frame gives no sign either: after this the
// frameless size is taken as final.
constexpr int placingms = 1000;


QRect screenarea(const QWidget* widget)
{
    QScreen* s = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

void Tfgb::applywindowmode(int how)
{
    bool recreate = how == 2 && !debugreset;
    if (how == 0 && exclusive)
        return;
    layoutready = true;
    rebuilding = true;
    releaseoutput();
    // Docked before the output is made, so that it is made for the window
    // it will draw in.
    if (activesettings.DebugScreen)
        dockindebugger();
    else if (dockedindebugger())
        undock();
    // The output comes before the window is shown, so that a view that
    // needs OpenGL is there when the window gets its surface.
    createoutput();
    if (!activesettings.DebugScreen)
        showmode(recreate);
    rebuilding = false;
    if (!outputproblem.empty())
        showmessage(std::exchange(outputproblem, std::string()), "error");
    postrelayout();
    if (activesettings.Windowmode == modefull)
        update();
}

void Tfgb::showmode(bool recreate)
{
    trackposition = false;
    switch (activesettings.Windowmode) {
    case modefull:
        // The screen keeps its size, centred on black.
        screenwidth = activesettings.Width;
        screenheight = activesettings.Height;
        [[fallthrough]];
    case modestretched:
        setframe(false);
        showFullScreen();
        break;
    case modemaximised:
        setframe(true);
        if (recreate) {
            // Restoring the window later gives it its Width and Height.
            showNormal();
            sizewindow();
        }
        showMaximized();
        break;
    default:
        setframe(!activesettings.NoWindow);
        // Placed before it is shown, so it does not jump into place.
        sizewindow();
        showNormal();
        trackposition = true;
        break;
    }
}

// Changing the flags of a shown window hides it; the caller shows it again.
void Tfgb::setframe(bool withframe)
{
    Qt::WindowFlags flags = windowFlags();
    Qt::WindowFlags wanted = flags;
    wanted.setFlag(Qt::FramelessWindowHint, !withframe);
    wanted.setFlag(Qt::WindowStaysOnTopHint, activesettings.StayOnTop);
    if (wanted != flags)
        setWindowFlags(wanted);
}

bool Tfgb::framed() const { return !windowFlags().testFlag(Qt::FramelessWindowHint); }

tframepicture Tfgb::layoutpicture() const
{
    const tborderchoice& border = picture.border();
    if (!border.picture || exclusive)
        return framepicture(0, 0, 0, 0);
    return framepicture(border.picture->width(), border.picture->height(), border.x, border.y);
}

void Tfgb::sizewindow()
{
    tsize client = clientsizefor(layoutpicture(), activesettings.Width, activesettings.Height);
    resize(client.width, client.height);
    QSize frame = frameGeometry().size() - geometry().size();
    QRect area = screenarea(this);
    tpoint at = windowposition(activesettings.WinX, activesettings.WinY, client.width + frame.width(),
                               client.height + frame.height(), area.width(), area.height());
    move(at.x, at.y);
    // The window manager adds the frame only once the window is shown: until
    // then the place is measured without it and would be off by half the
    // frame, at every start. It is placed again when the frame is known.
    placing = framed() && frame.isEmpty();
    if (placing)
        QTimer::singleShot(placingms, this, [this] { placing = false; });
}

// The first move after the frame appeared: now the outer size is known.
void Tfgb::moveEvent(QMoveEvent*)
{
    if (!placing || frameGeometry().size() == geometry().size())
        return;
    placing = false;
    if (windowState() == Qt::WindowNoState)
        sizewindow();
}

void Tfgb::savewindowpos()
{
    // A place measured without the frame is not worth keeping.
    if (placing)
        return;
    if (!trackposition || !isVisible() || windowState() != Qt::WindowNoState || activesettings.DebugScreen)
        return;
    QRect outer = frameGeometry();
    int32_t x = outer.x() + outer.width() / 2, y = outer.y() + outer.height() / 2;
    activesettings.WinX = savedsettings.WinX = x;
    activesettings.WinY = savedsettings.WinY = y;
}

// Resizes arrive in bursts while the user drags the frame; the layout runs
// once they have been handled.
void Tfgb::postrelayout()
{
    if (relayoutposted)
        return;
    relayoutposted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            relayoutposted = false;
            relayout();
        },
        Qt::QueuedConnection);
}

void Tfgb::resizeEvent(QResizeEvent*)
{
    if (!rebuilding)
        postrelayout();
}

void Tfgb::relayout()
{
    if (!layoutready)
        return;
    if (dockedindebugger()) {
        // The debugger's panel is the screen's exact size; no border.
        screenleft = screentop = 0;
        screenwidth = width();
        screenheight = height();
        drawcontrol->setGeometry(0, 0, width(), height());
        return;
    }
    tframepicture p = layoutpicture();
    int32_t& mode = activesettings.Windowmode;
    if (isMaximized() || isFullScreen()) {
        if (mode <= modeborderless)
            mode = modemaximised;
    } else {
        mode = framed() ? modenormal : modeborderless;
    }
    bool windowed = mode <= modeborderless && !exclusive;
    if (windowed)
        snapsize(p);
    if (mode != modefull) {
        tsize s = screensize(width(), height(), p);
        screenwidth = s.width;
        screenheight = s.height;
        if (!activesettings.DebugScreen && windowed) {
            activesettings.Width = screenwidth;
            activesettings.Height = screenheight;
        }
    }
    trect place = placescreen(width(), height(), p, {screenwidth, screenheight});
    // An odd left edge makes some scalers blur every other column.
    if (mode <= modeborderless && (x() & 1))
        move(x() & ~1, y());
    if (exclusive)
        place.left = place.top = 0;
    drawcontrol->setGeometry(place.left, place.top, place.width, place.height);
    update();
    commit();
}

// A size the user dragged to within 20 pixels of a whole multiple of the
// picture becomes that multiple. Qt has no hook before a resize, so the
// window is resized once more after it.
void Tfgb::snapsize(const tframepicture& p)
{
    QRect area = screenarea(this);
    int outerheight = frameGeometry().height();
    tsize snapped = snapclientsize({width(), height()}, outerheight, p, area.width(), area.height());
    if (snapped.width != width() || snapped.height != height())
        resize(snapped.width, snapped.height);
}

bool Tfgb::enterexclusive()
{
    if (exclusive)
        return true;
    if (!activesettings.DDrawFS || activesettings.DebugScreen || !mainloop.hascart())
        return false;
    exclusive = true;
    activesettings.Windowmode = modestretched;
    setCursor(Qt::BlankCursor);
    applywindowmode(1);
    if (!exclusive) {
        // No back end could take the display.
        leaveexclusive();
        showmessage("failed to set fullscreen mode", "error");
        return false;
    }
    menu->setchannelshortcuts(false);
    return true;
}

void Tfgb::leaveexclusive()
{
    if (!exclusive && activesettings.Windowmode != modestretched)
        return;
    exclusive = false;
    activesettings.Windowmode = modenormal;
    applywindowmode(1);
    menu->setchannelshortcuts(true);
}

void Tfgb::sizecommand(int n)
{
    leaveexclusive();
    savewindowpos();
    if (activesettings.Windowmode != modeborderless)
        activesettings.Windowmode = modenormal;
    activesettings.Width = lcdwidth * n;
    activesettings.Height = lcdheight * n;
    applywindowmode(1);
}

void Tfgb::fullscreencommand()
{
    if (enterexclusive())
        return;
    activesettings.Windowmode = modefull;
    activesettings.FullscreenMode = 0;
    applywindowmode(1);
}

void Tfgb::stretchedcommand()
{
    activesettings.Windowmode = modestretched;
    activesettings.FullscreenMode = 1;
    applywindowmode(1);
    commit();
}

void Tfgb::altenter()
{
    int32_t& mode = activesettings.Windowmode;
    if (mode == modefull || mode == modestretched) {
        leaveexclusive();
        mode = modenormal;
    } else if (!enterexclusive()) {
        mode = activesettings.FullscreenMode == 1 ? modestretched : modefull;
    }
    applywindowmode(1);
    commit();
}

void Tfgb::doubleclick()
{
    if (!activesettings.DblClickBorderless || windowState() != Qt::WindowNoState || activesettings.DebugScreen)
        return;
    activesettings.NoWindow = !activesettings.NoWindow;
    savewindowpos();
    applywindowmode(1);
    commit();
}
