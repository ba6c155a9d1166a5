/*
 * Turns the emulator's 8-bit palette indices into pixels of the back end's surface. tgfxoutpal is
 * a do-nothing base; tgfxoutpalwrapped owns a tgfxwrap, learns its pixel format in readformat and
 * keeps convpal as the palette in that format. It hands out one scanline buffer per line and
 * converts it into the locked surface on flushline. setscreensize must come before the first
 * frame, and each frame runs from framebegin to frameend. Each surface's last indices and palette
 * generation are remembered per line, so unchanged lines are left alone and lines matching the
 * last finished surface are copied.
 */
#include "video/gfxoutpal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

void tgfxoutpal::copytobitmap(tbitmap&) {}
void tgfxoutpal::palchanged(int, int) {}
bool tgfxoutpal::capabilityquery() { return false; }
void tgfxoutpal::initformat() {}
int tgfxoutpal::inputbits() { return 0; }
void tgfxoutpal::setscreensize(int, int) {}
void tgfxoutpal::framebegin() { inframe = true; }
void tgfxoutpal::frameend() { inframe = false; }
void tgfxoutpal::present() {}
uint8_t* tgfxoutpal::getline(int) { return nullptr; }
void tgfxoutpal::flushline() {}

tgfxoutpalwrapped::tgfxoutpalwrapped(std::unique_ptr<tgfxwrap> out) : output(std::move(out)) {}

tgfxoutpalwrapped::~tgfxoutpalwrapped() {
    // The output must not call back into a sink that is gone.
    if (output) output->formatchanged = nullptr;
}

bool tgfxoutpalwrapped::capabilityquery() { return output->presentcapability(); }
int tgfxoutpalwrapped::inputbits() { return 8; }

void tgfxoutpalwrapped::initformat() {
    // readformat runs again whenever the output reports a new format, keeping convpal and the
    // format flags current.
    output->formatchanged = [this] { readformat(); };
    readformat();
}

void tgfxoutpalwrapped::readformat() {
    const tgfxwrap& o = *output;
    outbits = o.bpp;
    fast32 = (o.bpp == 24 || o.bpp == 32) && o.redshift == 16 && o.greenshift == 8 &&
             o.blueshift == 0 && o.redbits == 8 && o.greenbits == 8 && o.bluebits == 8;
    fast565 = o.bpp == 16 && o.redshift == 11 && o.greenshift == 5 && o.blueshift == 0 &&
              o.redbits == 5 && o.greenbits == 6 && o.bluebits == 5;
    direct8 = o.bpp == 8;
    palchanged(0, 256);
    // Any layout other than these three throws, after palchanged has already run.
    if (!fast32 && !fast565 && !direct8)
        throw std::runtime_error("gfxoutpalwrapped: unsupported pixel format");
}

void tgfxoutpalwrapped::palchanged(int first, int count) {
    // A count of zero or less does nothing; in 8-bit mode the whole palette goes to the output at
    // the next framebegin.
    if (count <= 0) return;
    if (direct8) {
        paldirty = true;
        return;
    }
    const tgfxwrap& o = *output;
    // The range is clipped to 0..255 on both ends.
    int end = first + count > 256 ? 256 : first + count;
    for (int i = first < 0 ? 0 : first; i < end; ++i) {
        uint32_t c = pal[i];
        // pal keeps red in the low byte and blue in the third; each channel keeps its top bits.
        // Example for 5-6-5: red 0xFF becomes 0x1F << 11.
        uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        convpal[i] = ((r >> (8 - o.redbits)) << o.redshift) | ((g >> (8 - o.greenbits)) << o.greenshift) |
                     ((b >> (8 - o.bluebits)) << o.blueshift);
    }
    // A new generation makes every remembered line stale, so unchangedline and finishedline no
    // longer match it.
    ++palgeneration;
}

void tgfxoutpalwrapped::setscreensize(int w, int h) {
    // Only an output that has no surface size yet is sized here.
    if (output->surfacewidth == 0 || output->surfaceheight == 0) output->setscreensize(w, h);
    width = w;
    height = h;
    scanlinebuf.assign(static_cast<size_t>(w), 0);
    for (tsurfacelines& s : surfaces) {
        s.origin = nullptr;
        s.converted.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        s.convertedpal.assign(static_cast<size_t>(h), 0);
    }
    // The old records no longer match the new size, so no surface counts as the current or
    // finished one.
    lines = finished = nullptr;
    previous = nullptr;
}

void tgfxoutpalwrapped::framebegin() {
    // A frame still open is closed first.
    if (inframe) frameend();
    if (scanlinebuf.empty())
        throw std::runtime_error("gfxout: scanlinebuf not allocated (need to call setscreensize)");
    if (paldirty) {
        output->setpal(pal);
        paldirty = false;
    }
    lineindex = -1;
    if (!output->locked()) output->lock();
    // frameorigin points at the offsetx/offsety corner of the locked surface; it is null when the
    // lock failed, and getline then returns null.
    frameorigin = output->locked() ? output->lockptr + output->lockpitch * offsety +
                                         static_cast<ptrdiff_t>(output->bytesperpixel) * offsetx
                                   : nullptr;
    lines = frameorigin ? &surfacelines(frameorigin, output->lockpitch) : nullptr;
    // Records are trusted only while the output says the surface still holds what was drawn into
    // it; otherwise their generations are zeroed.
    reuselines = lines && output->holdslastframe();
    if (lines && !reuselines) std::fill(lines->convertedpal.begin(), lines->convertedpal.end(), 0);
    // The surface drawn into holding its last frame means no reset came
    // since then, nor since the later finished frame.
    previous = reuselines && finished != lines && output->keepsfinishedframes() ? finished : nullptr;
    inframe = true;
}

// The record of the surface at origin, or the one used longest ago made
// over to it.
tgfxoutpalwrapped::tsurfacelines& tgfxoutpalwrapped::surfacelines(const uint8_t* origin, ptrdiff_t pitch) {
    // Looks for a record with this origin and pitch, keeping the least recently used one in mind;
    // a match ends the search.
    tsurfacelines* chosen = &surfaces[0];
    for (tsurfacelines& s : surfaces) {
        if (s.origin == origin && s.pitch == pitch) {
            chosen = &s;
            break;
        }
        if (s.used < chosen->used) chosen = &s;
    }
    // A reused record forgets all its lines by zeroing their generations.
    if (chosen->origin != origin || chosen->pitch != pitch) {
        std::fill(chosen->convertedpal.begin(), chosen->convertedpal.end(), 0);
        chosen->origin = origin;
        chosen->pitch = pitch;
    }
    // framesbegun grows on every call, so used works as a least-recently-used stamp.
    chosen->used = ++framesbegun;
    return *chosen;
}

uint8_t* tgfxoutpalwrapped::getline(int y) {
    if (!inframe || !frameorigin) return nullptr;
    // 8-bit surfaces take the indices directly, so lineindex stays -1 and there is nothing to
    // flush.
    if (direct8) return frameorigin + static_cast<ptrdiff_t>(y) * output->lockpitch;
    // The previous line is converted before the shared buffer is handed out again.
    flushline();
    lineindex = y;
    return scanlinebuf.data();
}

// Records the line's indices; true when the surface already shows them.
bool tgfxoutpalwrapped::unchangedline(int y, const uint8_t* indices) {
    // Without a record sized for the current screen every line counts as changed.
    if (!lines || y >= height || static_cast<size_t>(width) * static_cast<size_t>(height) != lines->converted.size())
        return false;
    uint8_t* last = lines->converted.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    const size_t n = static_cast<size_t>(width);
    // Unchanged only if the surface kept its last frame, the colours are the ones it was written
    // with and the indices match.
    if (reuselines && lines->convertedpal[y] == palgeneration && std::memcmp(last, indices, n) == 0) return true;
    std::memcpy(last, indices, n);
    lines->convertedpal[y] = palgeneration;
    return false;
}

// The line as the last finished frame's surface shows it, when that is
// another surface and its line has the same indices in the same colours.
const uint8_t* tgfxoutpalwrapped::finishedline(int y) const {
    if (!previous || previous->convertedpal[y] != palgeneration) return nullptr;
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
    if (std::memcmp(previous->converted.data() + at, lines->converted.data() + at, static_cast<size_t>(width)) != 0)
        return nullptr;
    return previous->origin + static_cast<ptrdiff_t>(y) * previous->pitch;
}

void tgfxoutpalwrapped::flushline() {
    if (lineindex < 0 || !frameorigin) return;
    if (unchangedline(lineindex, scanlinebuf.data())) {
        lineindex = -1;
        return;
    }
    uint8_t* dst = frameorigin + static_cast<ptrdiff_t>(lineindex) * output->lockpitch;
    const size_t n = static_cast<size_t>(width);
    // An output that draws each frame into another surface: copying the
    // line costs less than converting it again.
    if (const uint8_t* same = finishedline(lineindex)) {
        // Copies width pixels from the finished surface's row.
        std::memcpy(dst, same, n * static_cast<size_t>(output->bytesperpixel));
        lineindex = -1;
        return;
    }
    const uint8_t* src = scanlinebuf.data();
    switch (output->bytesperpixel) {
        case 4: {
            // Four pixels per step: this runs for every line of every frame.
            // Local copies keep the compiler from reloading the table through
            // `this` after every store into the frame.
            const uint32_t* table = convpal;
            size_t x = 0;
            // At a width of 160 this is 40 steps with no tail.
            for (; x + 4 <= n; x += 4) {
                const uint32_t quad[4] = {table[src[x]], table[src[x + 1]], table[src[x + 2]], table[src[x + 3]]};
                std::memcpy(dst + 4 * x, quad, sizeof quad);
            }
            for (; x < n; ++x) std::memcpy(dst + 4 * x, &table[src[x]], 4);
            break;
        }
        case 3:
            // Writes the first three bytes of each converted colour as stored in memory.
            for (size_t x = 0; x < n; ++x) std::memcpy(dst + 3 * x, &convpal[src[x]], 3);
            break;
        case 2:
            for (size_t x = 0; x < n; ++x) {
                uint16_t v = static_cast<uint16_t>(convpal[src[x]]);
                std::memcpy(dst + 2 * x, &v, 2);
            }
            break;
        default: break;
    }
    lineindex = -1;
}

void tgfxoutpalwrapped::frameend() {
    if (!inframe) return;
    flushline();
    // With keeplocked the surface stays locked after the frame, and unlocking is left to the
    // caller.
    if (!keeplocked) output->unlock();
    inframe = false;
    frameorigin = nullptr;
    // This frame's record becomes the finished one, which the next framebegin may use as previous.
    finished = lines;
    lines = nullptr;
    previous = nullptr;
    lineindex = -1;
}

void tgfxoutpalwrapped::present() { output->present(); }

void tgfxoutpalwrapped::copytobitmap(tbitmap& bitmap) {
    // A frame is opened only if none is open, and is closed on both exits, including when copyrows
    // throws.
    bool opened = !inframe;
    if (opened) framebegin();
    try {
        copyrows(bitmap);
    } catch (...) {
        if (opened) frameend();
        throw;
    }
    if (opened) frameend();
}

// 5-6-5, 8:8:8 at 24 bits and palettized surfaces keep their format; the
// rest (32 bits included) become 24-bit pixels.
void tgfxoutpalwrapped::copyrows(tbitmap& bitmap) {
    flushline();
    const tgfxwrap& o = *output;
    const int bits = fast565 ? 16 : direct8 ? 8 : 24;
    bitmap.resize(width, height, bits);
    if (direct8)
        for (int i = 0; i < 256; ++i) {
            uint32_t c = pal[i];
            // Swaps red and blue from pal's layout into the bitmap's.
            bitmap.palette[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    // With no locked surface the bitmap is sized, but its pixels stay as resize left them.
    if (!frameorigin) return;
    // Rows are copied whole when the surface bytes already match the bitmap: 5-6-5, 8-bit, or
    // 24-bit 8:8:8.
    const bool samebytes = fast565 || direct8 || (o.bpp == 24 && fast32);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = frameorigin + static_cast<ptrdiff_t>(y) * o.lockpitch;
        if (samebytes) {
            std::memcpy(bitmap.row(y), src, bitmap.pitch());
            continue;
        }
        for (int x = 0; x < width; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, src + static_cast<size_t>(x) * static_cast<size_t>(o.bytesperpixel),
                        static_cast<size_t>(o.bytesperpixel));
            auto channel = [v](int shift, int nbits) {
                // Each channel is masked to its width and moved to the top of 8 bits: a 5-bit red
                // of 0x1F becomes 0xF8.
                return ((v >> shift) & ((1u << nbits) - 1)) << (8 - nbits);
            };
            bitmap.setraw(x, y, (channel(o.redshift, o.redbits) << 16) |
                                    (channel(o.greenshift, o.greenbits) << 8) |
                                    channel(o.blueshift, o.bluebits));
        }
    }
}
