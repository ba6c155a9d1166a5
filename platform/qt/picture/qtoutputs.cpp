#include "platform/qt/picture/qtoutputs.h"

#include <cstring>

#include "platform/qt/picture/gfxwrapdib.h"
#include "platform/qt/picture/gfxwrapopengl.h"
#include "video/gfxchooser.h"

tqtgfxwindow::tqtgfxwindow(QWidget* view) : view(view) {}

tqtgfxwindow::~tqtgfxwindow() { delete view.data(); }

void tqtgfxwindow::show()
{
    if (!view)
        return;
    if (QWidget* surface = view->parentWidget())
        view->setGeometry(surface->rect());
    view->show();
}

namespace {

QImage::Format qtformat(int bpp)
{
    switch (bpp) {
    case 8: return QImage::Format_Indexed8;
    case 16: return QImage::Format_RGB16;
    case 24: return QImage::Format_BGR888;  // blue in the lowest byte, as our layout has it
    default: return QImage::Format_RGB32;
    }
}

}  // namespace

QImage surfaceimage(const tgfxwrap& o, const QVector<QRgb>& colortable)
{
    if (!o.softbuffer || o.surfacewidth <= 0 || o.surfaceheight <= 0)
        return {};
    QImage image(o.surfacewidth, o.surfaceheight, qtformat(o.bpp));
    const size_t rowbytes = static_cast<size_t>(o.surfacewidth) * static_cast<size_t>(o.bytesperpixel);
    for (int y = 0; y < o.surfaceheight; ++y)
        std::memcpy(image.scanLine(y), o.softbuffer + static_cast<size_t>(y) * static_cast<size_t>(o.softpitch),
                    rowbytes);
    if (o.bpp == 8)
        image.setColorTable(colortable);
    if (o.bpp == 32) {
        // Our surfaces leave the top byte 0; Qt wants it 0xFF in RGB32.
        for (int y = 0; y < o.surfaceheight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < o.surfacewidth; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    return image;
}

QVector<QRgb> colortablefrom(const uint32_t* colors)
{
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(colors[i] & 0xFF, (colors[i] >> 8) & 0xFF, (colors[i] >> 16) & 0xFF);
    return table;
}

QImage bitmapimage(const tbitmap& picture)
{
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = 0xFF000000u | picture.rgb(x, y);
    }
    return image;
}

void registerqtoutputs(QWidget* surface)
{
    QPointer<QWidget> host(surface);
    registeroutput([host] { return std::make_unique<tgfxwrapopengl>(host); });
    registeroutput([host] { return std::make_unique<tgfxwrapdib>(host); });
}
