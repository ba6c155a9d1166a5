#include "video/gfxwrapnull.h"

#include <algorithm>
#include <stdexcept>

int tgfxwrapnull::priority() const { return -200; }
bool tgfxwrapnull::canuse(bool) const { return true; }
std::string tgfxwrapnull::name() const { return "null"; }

void tgfxwrapnull::init() {
    tgfxwrap::init();
    setlayout(wantbpp != 0 ? wantbpp : 32);
    if (surfacewidth == 0 || surfaceheight == 0)
        throw std::runtime_error("tgfxwrapnull.init: width or height is 0");
    if (bytesperpixel == 0) throw std::runtime_error("unsupported bits per pixel");
    fakeinitialise();
    initialised = true;
}

void tgfxwrapnull::setpal(const uint32_t* colors) {
    if (bpp != 8) tgfxwrap::setpal(colors);
    std::copy(colors, colors + 256, devicepal);
    ++setpalcount;
}

void tgfxwrapnull::setscreensize(int width, int height) {
    if (locked()) throw std::runtime_error("tgfxwrapnull.setscreensize: called inside frame");
    surfacewidth = width;
    surfaceheight = height;
    softstore.clear();
    softbuffer = nullptr;
    softsize = 0;
    softpitch = 0;
}
