#pragma once
#include <QImage>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include "video/bitmap.h"
#include "video/gfxwrap.h"

// What the Qt picture back ends share: the widget an output shows its
// picture in, and the conversion of pictures into QImages.

// The output's view widget, owned by the output: destroying the output
// removes the view from the drawing surface.
class tqtgfxwindow : public tgfxwindow {
public:
    explicit tqtgfxwindow(QWidget* view);
    ~tqtgfxwindow() override;
    tqtgfxwindow(const tqtgfxwindow&) = delete;
    tqtgfxwindow& operator=(const tqtgfxwindow&) = delete;

    // Fills the drawing surface with the view and shows it.
    void show() override;

private:
    QPointer<QWidget> view;
};

// A copy of an output's software surface (its last picture). 8-bit
// surfaces use `colortable`.
QImage surfaceimage(const tgfxwrap& output, const QVector<QRgb>& colortable);
// An output palette (red in the low byte) as a QImage colour table.
QVector<QRgb> colortablefrom(const uint32_t* colors);
// A border or background picture.
QImage bitmapimage(const tbitmap& picture);

// Registers the "opengl" and "dib" back ends, showing their pictures in
// `surface` (the main window's drawing surface).
void registerqtoutputs(QWidget* surface);
