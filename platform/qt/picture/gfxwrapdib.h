#pragma once
#include <QImage>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include "video/gfxwrap.h"

// Shows the last presented picture scaled to the widget, pixels kept sharp.
class tdibview : public QWidget {
public:
    explicit tdibview(QWidget* parent);

    void setpicture(QImage image);
    const QImage& picture() const { return shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage shown;
};

// The fallback back end "dib": a software surface, painted into the
// drawing surface with QPainter. Works wherever a window does.
class tgfxwrapdib : public tgfxwrap {
public:
    explicit tgfxwrapdib(QPointer<QWidget> host = {});

    int priority() const override;
    bool canuse(bool fullscreen) const override;
    std::string name() const override;
    void init() override;
    void setpal(const uint32_t* colors) override;
    void setscreensize(int width, int height) override;
    void present() override;

    tdibview* view() const { return surface; }

private:
    QPointer<QWidget> host;
    tdibview* surface = nullptr;  // owned through `window`
    QVector<QRgb> colortable;
};
