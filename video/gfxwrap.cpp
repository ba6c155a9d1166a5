#include "video/gfxwrap.h"

#include <bit>
#include <chrono>
#include <stdexcept>
#include <thread>

bool tgfxwrap::needsrepaint() {
    bool r = repaint;
    repaint = false;
    return r;
}

int tgfxwrap::buffercount() { return 1; }
bool tgfxwrap::vsyncactive() { return false; }
bool tgfxwrap::hardwaresurface() { return false; }
int tgfxwrap::priority() const { return 0; }
bool tgfxwrap::canuse(bool) const { return false; }
bool tgfxwrap::capability(bool flag) { return !flag; }
std::string tgfxwrap::description() const { return name(); }
bool tgfxwrap::presentcapability() { return true; }
bool tgfxwrap::holdslastframe() const { return false; }
bool tgfxwrap::keepsfinishedframes() const { return false; }

void tgfxwrap::init() {
    repaint = true;
    sysmemsurface = true;
}

void tgfxwrap::setpal(const uint32_t*) {
    throw std::runtime_error("tgfxwrap.setpal: operation not supported");
}

void tgfxwrap::lock() {
    if (locked()) unlock();
    lockptr = softbuffer;
    lockpitch = softpitch;
    locksize = softsize;
}

void tgfxwrap::unlock() { lockptr = nullptr; }

void tgfxwrap::present() {
    // Stands in for the wait a real display would impose, so that a loop
    // pacing itself by presentation does not spin.
    if (vsyncactive() || !initialised) std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void tgfxwrap::setlayout(int bits) {
    bpp = bits;
    bytesperpixel = bits / 8;
    redshift = greenshift = blueshift = 0;
    redbits = greenbits = bluebits = 0;
    switch (bits) {
        case 8: break;
        case 16:
            redshift = 11, greenshift = 5, blueshift = 0;
            redbits = 5, greenbits = 6, bluebits = 5;
            break;
        case 24:
        case 32:
            redshift = 16, greenshift = 8, blueshift = 0;
            redbits = greenbits = bluebits = 8;
            break;
        default: bytesperpixel = 0; break;
    }
}

void tgfxwrap::fakeinitialise() {
    if (bpp == 0) throw std::runtime_error("tgfxwrap.fakeinitialise: bpp = 0");
    softpitch = (((bpp + 7) / 8) * surfacewidth + 3) & ~3;
    softsize = static_cast<size_t>(softpitch) * static_cast<size_t>(surfaceheight);
    softstore.assign(softsize, 0);
    softbuffer = softstore.data();
}

void masklayout(uint32_t mask, int& shift, int& bits) {
    if (mask == 0) {
        shift = bits = 0;
        return;
    }
    shift = std::countr_zero(mask);
    bits = std::bit_width(mask >> shift);
}
