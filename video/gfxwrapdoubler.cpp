#include "video/gfxwrapdoubler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "video/gfxfilters.h"

tgfxwrapdoubler::tgfxwrapdoubler(int m, std::unique_ptr<tgfxwrap> inner)
    : tgfxwrapproxy(std::move(inner)), mode(m) {}

int tgfxwrapdoubler::buffercount() { return 1; }
std::string tgfxwrapdoubler::name() const { return "doubler"; }

void tgfxwrapdoubler::init() {
    tgfxwrapproxy::init();
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw std::runtime_error("unsupported bpp " + std::to_string(bpp));
    // Halving a palette index means nothing.
    if (mode == halfscanlines && bpp < 16) mode = blocky;
    fakeinitialise();
}

void tgfxwrapdoubler::setscreensize(int width, int height) {
    orig->setscreensize(width * 2, height * 2);
    sync();
    if (softbuffer) fakeinitialise();
}

void tgfxwrapdoubler::sync() {
    syncformat();
    surfacewidth = orig->surfacewidth / 2;
    surfaceheight = orig->surfaceheight / 2;
}

void tgfxwrapdoubler::lock() { tgfxwrap::lock(); }

void tgfxwrapdoubler::unlock() {
    if (!locked()) return;
    orig->lock();
    if (orig->needsrepaint()) blackframes = orig->buffercount();
    if (orig->locked()) {
        int rows = std::min(surfaceheight, orig->surfaceheight / 2);
        for (int y = 0; y < rows; ++y) writerows(y);
    }
    if (blackframes > 0) --blackframes;
    orig->unlock();
    tgfxwrap::unlock();
}

// Source row y -> inner rows 2y and 2y+1. A surface in video memory is never
// read back: there the doubled row is built aside and written twice.
void tgfxwrapdoubler::writerows(int y) {
    const uint8_t* src = softbuffer + static_cast<ptrdiff_t>(y) * softpitch;
    uint8_t* top = orig->lockedrow(2 * y);
    uint8_t* bottom = orig->lockedrow(2 * y + 1);
    const size_t count = static_cast<size_t>(surfacewidth);
    const size_t bytes = 2 * count * static_cast<size_t>(bytesperpixel);
    const uint8_t* doubled = top;
    if (orig->sysmemsurface || mode == scanlines) {
        doublerow(top, src, count, bytesperpixel);
    } else {
        rowbuf.resize(bytes);
        doublerow(rowbuf.data(), src, count, bytesperpixel);
        std::memcpy(top, rowbuf.data(), bytes);
        doubled = rowbuf.data();
    }
    switch (mode) {
        case scanlines:
            if (blackframes > 0) std::memset(bottom, 0, bytes);
            break;
        case halfscanlines: halfrow(bottom, doubled, 2 * count, bytesperpixel); break;
        default: std::memcpy(bottom, doubled, bytes); break;
    }
}
