#include "platform/qt/picture/gfxwrapdib.h"

#include <QPainter>
#include <stdexcept>

#include "platform/qt/picture/qtoutputs.h"

tdibview::tdibview(QWidget* parent) : QWidget(parent)
{
    setObjectName("dibview");
    // The window behind handles the mouse and the keys.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void tdibview::setpicture(QImage image)
{
    shown = std::move(image);
    update();
}

void tdibview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (shown.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), shown);
}

tgfxwrapdib::tgfxwrapdib(QPointer<QWidget> host) : host(std::move(host)) {}

int tgfxwrapdib::priority() const { return -100; }

// Exclusive full screen here is a borderless window covering the screen,
// which the main window makes; the surface is drawn into it as into any.
bool tgfxwrapdib::canuse(bool) const { return true; }

std::string tgfxwrapdib::name() const { return "dib"; }

void tgfxwrapdib::init()
{
    if (!host)
        throw std::runtime_error("tgfxwrapdib.init: no window to draw in");
    if (surfacewidth <= 0 || surfaceheight <= 0)
        throw std::runtime_error("tgfxwrapdib.init: width or height is 0");
    setlayout(wantbpp != 0 ? wantbpp : 32);
    if (bytesperpixel == 0)
        throw std::runtime_error("tgfxwrapdib.init: unsupported bits per pixel");
    fakeinitialise();
    tgfxwrap::init();
    surface = new tdibview(host);
    window = std::make_unique<tqtgfxwindow>(surface);
    window->show();
    initialised = true;
}

void tgfxwrapdib::setpal(const uint32_t* colors)
{
    if (bpp != 8)
        tgfxwrap::setpal(colors);
    colortable = colortablefrom(colors);
}

void tgfxwrapdib::setscreensize(int width, int height)
{
    surfacewidth = width;
    surfaceheight = height;
}

void tgfxwrapdib::present()
{
    // The view keeps its own copy: the surface is drawn over by the next
    // frame before Qt gets round to painting.
    if (surface)
        surface->setpicture(surfaceimage(*this, colortable));
}
