/*
 * Draws the picture through OpenGL. `init` checks for a host widget, a non-zero size and a usable
 * context, then puts a `topenglview` into the host through a `tqtgfxwindow`. `present` turns the
 * surface into an image for the view and either repaints it at once (vsync) or schedules an
 * update. The view uploads each picture into a nearest-filtered texture, which is made again when
 * the size changes, and blits it over the widget.
 */
#include "platform/qt/picture/gfxwrapopengl.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <stdexcept>

#include "platform/qt/picture/qtoutputs.h"

topenglview::topenglview(QWidget* parent) : QOpenGLWidget(parent)
{
    setObjectName("openglview");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

topenglview::~topenglview()
{
    // GL objects go while their context is current.
    makeCurrent();
    // The texture and the blitter hold GL objects, so they are freed before `doneCurrent`.
    texture.reset();
    if (blitter.isCreated())
        blitter.destroy();
    doneCurrent();
}

// RGBA8888 matches the RGBA/UInt8 upload in `paintGL`.
void topenglview::setpicture(const QImage& image) { shown = image.convertToFormat(QImage::Format_RGBA8888); }

// Runs once the context exists; `paintGL` draws nothing until the blitter is created.
void topenglview::initializeGL() { blitter.create(); }

void topenglview::maketexture()
{
    texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
    texture->setSize(shown.width(), shown.height());
    texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
    texture->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
    texture->setWrapMode(QOpenGLTexture::ClampToEdge);
    texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
}

void topenglview::paintGL()
{
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // Clearing comes first, so that with no picture the widget shows black.
    if (shown.isNull() || !blitter.isCreated())
        return;
    // The texture is rebuilt only on a size change, but its data is uploaded on every paint.
    if (!texture || texture->width() != shown.width() || texture->height() != shown.height())
        maketexture();
    texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, shown.constBits());
    blitter.bind();
    // The identity target covers the whole widget.
    blitter.blit(texture->textureId(), QMatrix4x4(), QOpenGLTextureBlitter::OriginTopLeft);
    blitter.release();
}

tgfxwrapopengl::tgfxwrapopengl(QPointer<QWidget> host) : host(std::move(host)) {}

int tgfxwrapopengl::priority() const { return 0; }

// Exclusive full screen here is a borderless window covering the screen,
// which the main window makes; the surface is drawn into it as into any.
bool tgfxwrapopengl::canuse(bool) const { return true; }

bool tgfxwrapopengl::capability(bool) { return true; }

std::string tgfxwrapopengl::name() const { return "opengl"; }

// True only after `init` and while vsync is asked for.
bool tgfxwrapopengl::vsyncactive() { return initialised && waitvblank; }

bool tgfxwrapopengl::available()
{
    // The probe runs once per process: it makes a context and an offscreen surface, then checks
    // that the context can be made current.
    static const bool result = [] {
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.create();
        bool current = context.makeCurrent(&surface);
        if (current)
            context.doneCurrent();
        return current;
    }();
    return result;
}

void tgfxwrapopengl::init()
{
    if (!host)
        throw std::runtime_error("tgfxwrapopengl.init: no window to draw in");
    if (surfacewidth <= 0 || surfaceheight <= 0)
        throw std::runtime_error("tgfxwrapopengl.init: width or height is 0");
    if (!available())
        throw std::runtime_error("tgfxwrapopengl.init: OpenGL is not available");
    // The texture is uploaded from a 32-bit surface whatever was asked for.
    setlayout(32);
    fakeinitialise();
    tgfxwrap::init();
    view = new topenglview(host);
    window = std::make_unique<tqtgfxwindow>(view);
    window->show();
    initialised = true;
}

void tgfxwrapopengl::setscreensize(int width, int height)
{
    surfacewidth = width;
    surfaceheight = height;
}

void tgfxwrapopengl::present()
{
    if (!view)
        return;
    view->setpicture(surfaceimage(*this, {}));
    // `repaint` paints before returning, so the swap's wait for the display holds up the frame;
    // `update` only queues a paint, and Qt merges queued paints.
    if (waitvblank)
        view->repaint();
    else
        view->update();
}
