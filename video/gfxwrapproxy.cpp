#include "video/gfxwrapproxy.h"

#include <stdexcept>

int tgfxwrapproxy::buffercount() { return orig->buffercount(); }
bool tgfxwrapproxy::vsyncactive() { return orig->vsyncactive(); }
int tgfxwrapproxy::priority() const { return -200; }
bool tgfxwrapproxy::canuse(bool) const { return true; }
std::string tgfxwrapproxy::name() const { return "proxy"; }

std::string tgfxwrapproxy::description() const {
    return orig ? name() + "->" + orig->description() : name();
}

void tgfxwrapproxy::init() {
    if (!orig) throw std::runtime_error("proxy: orig not set");
    tgfxwrap::init();
    sync();
}

void tgfxwrapproxy::setpal(const uint32_t* colors) { orig->setpal(colors); }

void tgfxwrapproxy::setscreensize(int width, int height) {
    orig->setscreensize(width, height);
    sync();
}

void tgfxwrapproxy::lock() {
    orig->lock();
    sync();
}

void tgfxwrapproxy::unlock() {
    orig->unlock();
    sync();
}

void tgfxwrapproxy::present() { orig->present(); }

void tgfxwrapproxy::sync() {
    syncformat();
    surfacewidth = orig->surfacewidth;
    surfaceheight = orig->surfaceheight;
    synclock();
}

void tgfxwrapproxy::syncformat() {
    bpp = orig->bpp;
    bytesperpixel = orig->bytesperpixel;
    redshift = orig->redshift, greenshift = orig->greenshift, blueshift = orig->blueshift;
    redbits = orig->redbits, greenbits = orig->greenbits, bluebits = orig->bluebits;
    fullscreen = orig->fullscreen;
}

void tgfxwrapproxy::synclock() {
    lockptr = orig->lockptr;
    lockpitch = orig->lockpitch;
    locksize = orig->locksize;
}

std::unique_ptr<tgfxwrap> tgfxwrapproxy::release() { return std::move(orig); }

bool tgfxwrapproxynobuffer::needsrepaint() { return orig->needsrepaint(); }
std::string tgfxwrapproxynobuffer::name() const { return "proxynobuffer"; }

bool tgfxwrapfakefullscreen::canuse(bool fullscreen) const { return fullscreen; }
std::string tgfxwrapfakefullscreen::name() const { return "fakefullscreen"; }

void tgfxwrapfakefullscreen::sync() {
    tgfxwrapproxynobuffer::sync();
    fullscreen = true;
}
