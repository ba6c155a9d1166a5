#include "video/gfxwrapantiflicker.h"

#include <algorithm>
#include <stdexcept>

#include "video/gfxfilters.h"

int tgfxwrapantiflicker::buffercount() { return 2; }
std::string tgfxwrapantiflicker::name() const { return "antiflicker"; }

void tgfxwrapantiflicker::init() {
    tgfxwrapproxy::init();
    if (bpp != 16 && bpp != 24 && bpp != 32)
        throw std::runtime_error("unsupported bpp " + std::to_string(bpp));
    allocate();
}

void tgfxwrapantiflicker::allocate() {
    pitch = (bytesperpixel * surfacewidth + 3) & ~3;
    size_t size = static_cast<size_t>(pitch) * static_cast<size_t>(surfaceheight);
    frames[0].assign(size, 0);
    frames[1].assign(size, 0);
    first = true;
}

void tgfxwrapantiflicker::setscreensize(int width, int height) {
    orig->setscreensize(width, height);
    sync();
    if (pitch != 0) allocate();
}

void tgfxwrapantiflicker::sync() {
    syncformat();
    surfacewidth = orig->surfacewidth;
    surfaceheight = orig->surfaceheight;
}

// The surface lent holds the newest frame: a screenshot or a kept picture
// locks only to read it, and the frame that follows overwrites it. The
// newest frame is kept aside first, to be blended with what comes next.
void tgfxwrapantiflicker::lock() {
    frames[current ^ 1] = frames[current];
    lockptr = frames[current].data();
    lockpitch = pitch;
    locksize = frames[current].size();
}

void tgfxwrapantiflicker::unlock() {
    if (!locked()) return;
    const std::vector<uint8_t>& now = frames[current];
    std::vector<uint8_t>& before = frames[current ^ 1];
    if (first) {
        before = now;
        first = false;
    }
    orig->lock();
    if (orig->locked()) {
        int rows = std::min(surfaceheight, orig->surfaceheight);
        size_t count = static_cast<size_t>(std::min(surfacewidth, orig->surfacewidth));
        for (int y = 0; y < rows; ++y) {
            size_t at = static_cast<size_t>(y) * static_cast<size_t>(pitch);
            blendrow(orig->lockedrow(y), now.data() + at, before.data() + at, count, bytesperpixel);
        }
    }
    orig->unlock();
    lockptr = nullptr;
}
