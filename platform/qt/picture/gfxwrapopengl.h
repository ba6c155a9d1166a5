#pragma once
#include <QImage>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QPointer>
#include <memory>

#include "video/gfxwrap.h"

class QOpenGLTexture;

// Shows the last presented picture as a texture stretched over the widget,
// sampled without smoothing.
class topenglview : public QOpenGLWidget {
public:
    explicit topenglview(QWidget* parent);
    ~topenglview() override;

    void setpicture(const QImage& image);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void maketexture();

    QImage shown;  // RGBA, as the texture takes it
    std::unique_ptr<QOpenGLTexture> texture;
    QOpenGLTextureBlitter blitter;
};

// The back end "opengl": the picture goes to the screen as a texture. With
// vsync asked for, presenting paints at once, and the buffer swap waits
// for the display (the swap interval of the window's surface is 1).
class tgfxwrapopengl : public tgfxwrap {
public:
    explicit tgfxwrapopengl(QPointer<QWidget> host = {});

    int priority() const override;
    bool canuse(bool fullscreen) const override;
    bool capability(bool flag) override;
    std::string name() const override;
    bool vsyncactive() override;
    void init() override;
    void setscreensize(int width, int height) override;
    void present() override;

    // Whether this system can make an OpenGL context at all; asked once.
    static bool available();

private:
    QPointer<QWidget> host;
    topenglview* view = nullptr;  // owned through `window`
};
