#include "video/gfxwrapcapture.h"

std::string tgfxwrapcapture::name() const { return "capture"; }

void tgfxwrapcapture::lock() {
    if (bpp != 32) {
        tgfxwrapnull::lock();
        return;
    }
    if (locked()) unlock();
    drawing = nextframe();
    tbitmap& frame = frames[drawing];
    if (frame.width() != surfacewidth || frame.height() != surfaceheight) {
        frame.resize(surfacewidth, surfaceheight, 32);
        holding[drawing] = false;
    }
    lockptr = frame.row(0);
    lockpitch = static_cast<ptrdiff_t>(frame.pitch());
    locksize = frame.pitch() * static_cast<size_t>(surfaceheight);
}

void tgfxwrapcapture::unlock() {
    if (locked() && drawing >= 0) {
        last = drawing;
        holding[last] = true;
        ++framecount;
    }
    drawing = -1;
    tgfxwrapnull::unlock();
}

void tgfxwrapcapture::init() {
    for (bool& h : holding) h = false;
    tgfxwrapnull::init();
}

void tgfxwrapcapture::setscreensize(int width, int height) {
    for (bool& h : holding) h = false;
    tgfxwrapnull::setscreensize(width, height);
}

int tgfxwrapcapture::nextframe() const {
    int i = 0;
    while (i == last || i == shown) ++i;
    return i;
}

bool tgfxwrapcapture::holdslastframe() const { return holding[drawing >= 0 ? drawing : nextframe()]; }

bool tgfxwrapcapture::keepsfinishedframes() const { return true; }

void tgfxwrapcapture::present() {
    if (framecount == 0) return;
    shown = last;
    ++presentcount;
}
