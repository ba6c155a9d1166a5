#include "video/border.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/settings.h"
#include "base/files.h"
#include "video/gfxoutpal.h"
#include "video/imagefile.h"

namespace {

constexpr int screenw = 160, screenh = 144;
constexpr int firstborderindex = 68;  // below are the emulator's own colours
constexpr int lastborderindex = 247;  // 180 entries up to here
constexpr int sgbbordercolors = 64;

// Picture colours are 0xRRGGBB; the output palette keeps red low.
uint32_t swaprb(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

bool onecolour(const tbitmap& p, int x, int y) {
    const uint32_t b = p.raw(x, y);
    for (int i = 0; i < screenw; ++i)
        if (p.raw(x + i, y) != b || p.raw(x + i, y + screenh - 1) != b) return false;
    for (int i = 0; i < screenh; ++i)
        if (p.raw(x, y + i) != b || p.raw(x + screenw - 1, y + i) != b) return false;
    for (int i = 1; i <= 17; ++i)
        for (int j = 1; j <= 19; ++j)
            if (p.raw(x + 8 * j, y + 8 * i) != b) return false;
    return true;
}

bool searchcolumn(const tbitmap& p, int x, tscreenpos& found) {
    for (int y = p.height() - screenh; y >= 0; --y)
        if (onecolour(p, x, y)) {
            found = {x, y};
            return true;
        }
    return false;
}

// The 180-colour cube: 5 levels of red, 6 of green, 6 of blue.
uint32_t cubecolour(int i) {
    uint32_t r = static_cast<uint32_t>((i % 5) * 255 / 4);
    uint32_t g = static_cast<uint32_t>(((i / 5) % 6) * 255 / 5);
    uint32_t b = static_cast<uint32_t>((i / 30) * 255 / 5);
    return r | (g << 8) | (b << 16);
}

// Dithers one row onto the cube, carrying each pixel's error to the next.
void ditherrow(const tbitmap& p, int y, uint8_t* out) {
    int err[3] = {0, 0, 0};
    for (int x = 0; x < p.width(); ++x) {
        const uint32_t c = p.rgb(x, y);
        const int want[3] = {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                             static_cast<int>(c & 0xFF)};
        static const int levels[3] = {4, 5, 5};
        int step[3];
        for (int k = 0; k < 3; ++k) {
            const int v = std::clamp(want[k] + err[k], 0, 255);
            step[k] = (v * levels[k] + 127) / 255;
            err[k] = v - step[k] * 255 / levels[k];
        }
        out[x] = static_cast<uint8_t>(firstborderindex + step[0] + 5 * step[1] + 30 * step[2]);
    }
}

// An index picture for a palettized surface; fills the border entries of
// the palette as colours are met (bottom row first, right to left).
std::vector<uint8_t> palettize(const tbitmap& p, uint32_t* pal, bool sgbpicture) {
    pal[0] = 0;
    pal[255] = 0xFFFFFF;
    std::unordered_map<uint32_t, int> index;
    int next = firstborderindex;
    if (sgbpicture)  // the SGB border keeps the indices it was drawn with
        for (; next < firstborderindex + sgbbordercolors; ++next) index.emplace(pal[next], next);
    std::vector<uint8_t> out(static_cast<size_t>(p.width()) * static_cast<size_t>(p.height()));
    bool overflow = false;
    for (int y = p.height() - 1; y >= 0 && !overflow; --y)
        for (int x = p.width() - 1; x >= 0; --x) {
            const uint32_t c = swaprb(p.rgb(x, y));
            auto [it, added] = index.try_emplace(c, next);
            if (added) {
                if (next > lastborderindex) {
                    overflow = true;
                    break;
                }
                pal[next++] = c;
            }
            out[static_cast<size_t>(y) * static_cast<size_t>(p.width()) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(it->second);
        }
    if (overflow) {
        for (int i = 0; i <= lastborderindex - firstborderindex; ++i) pal[firstborderindex + i] = cubecolour(i);
        for (int y = 0; y < p.height(); ++y) ditherrow(p, y, out.data() + static_cast<size_t>(y) * p.width());
    }
    return out;
}

// The picture in the surface's pixel format, rows without padding.
std::vector<uint8_t> surfacepixels(const tbitmap& p, tgfxoutpalwrapped& sink, bool sgbpicture) {
    const tgfxwrap& o = *sink.output;
    if (o.bpp == 8) {
        std::vector<uint8_t> out = palettize(p, sink.pal, sgbpicture);
        sink.palchanged(0, 256);
        sink.output->setpal(sink.pal);
        return out;
    }
    if (sink.fast565 || sink.fast32) return p.converted(o.bpp).data;
    std::vector<uint8_t> out(static_cast<size_t>(p.width()) * static_cast<size_t>(p.height()) *
                             static_cast<size_t>(o.bytesperpixel));
    uint8_t* dst = out.data();
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x, dst += o.bytesperpixel) {
            const uint32_t c = p.rgb(x, y);
            const uint32_t v = ((((c >> 16) & 0xFF) >> (8 - o.redbits)) << o.redshift) |
                               ((((c >> 8) & 0xFF) >> (8 - o.greenbits)) << o.greenshift) |
                               (((c & 0xFF) >> (8 - o.bluebits)) << o.blueshift);
            std::memcpy(dst, &v, static_cast<size_t>(o.bytesperpixel));
        }
    return out;
}

struct tplacement {
    int left, top;          // picture's top-left in the surface
    int holex, holey;       // screen area within the picture
    int width, height;      // picture area, at least the screen's size
};

// One surface row: picture pixels where the picture is, 0 elsewhere, the
// screen area left untouched.
void paintrow(uint8_t* row, int sy, const tgfxwrap& o, const tplacement& at, const tbitmap& p,
              const std::vector<uint8_t>& pixels) {
    const size_t bpp = static_cast<size_t>(o.bytesperpixel);
    const int py = sy - at.top;
    const bool screenrow = py >= at.holey && py < at.holey + screenh;
    for (int sx = 0; sx < o.surfacewidth; ++sx) {
        const int px = sx - at.left;
        uint8_t* dst = row + static_cast<size_t>(sx) * bpp;
        if (screenrow && px >= at.holex && px < at.holex + screenw) continue;
        if (py < 0 || py >= p.height() || px < 0 || px >= p.width()) {
            std::memset(dst, 0, bpp);
            continue;
        }
        std::memcpy(dst, pixels.data() + (static_cast<size_t>(py) * p.width() + px) * bpp, bpp);
    }
}

}  // namespace

tborderchoice chooseborder(const settingsblock& s, bool sgbmode, const tbitmap* sgbborder,
                           const tbitmap* background) {
    tborderchoice c;
    if (s.DebugScreen) return c;
    if (sgbmode && s.Border != borderpicture) {
        if (s.Border != bordernone) c = {sgbborder, 48, 40};
        return c;
    }
    if ((s.Border == bordersgborpicture || s.Border == borderpicture) && background) {
        tscreenpos at = findscreenrect(*background);
        c = {background, at.x, at.y};
    }
    return c;
}

std::unique_ptr<tbitmap> loadbackground(const settingsblock& s, bool colour) {
    if (s.Border != bordersgborpicture && s.Border != borderpicture) return nullptr;
    const std::string& name = colour && !s.BackgroundGBC.empty() ? s.BackgroundGBC : s.Background;
    try {
        return std::make_unique<tbitmap>(loadpicture(absolutepath(name)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

tscreenpos findscreenrect(const tbitmap& p) {
    const int w = p.width(), h = p.height();
    tscreenpos found{std::max(0, (w - screenw) / 2), std::max(0, (h - screenh) / 2)};
    if (w < screenw || h < screenh || h >= 1024) return found;
    for (int n = (w - screenw) / 2; n >= 0; --n)
        if (searchcolumn(p, n, found) || searchcolumn(p, w - n - screenw, found)) return found;
    return found;
}

void paintborder(tgfxoutpalwrapped& sink, const tbitmap& picture, int x, int y, bool sgbpicture) {
    tgfxwrap& o = *sink.output;
    if (!o.fullscreen) return;
    tplacement at;
    at.width = std::max(picture.width(), static_cast<int>(sink.width));
    at.height = std::max(picture.height(), static_cast<int>(sink.height));
    at.left = (o.surfacewidth - at.width) / 2;
    at.top = (o.surfaceheight - at.height) / 2;
    at.holex = x;
    at.holey = y;
    sink.offsetx = at.left + x;
    sink.offsety = at.top + y;

    const std::vector<uint8_t> pixels = surfacepixels(picture, sink, sgbpicture);
    const bool lockedhere = !o.locked();
    if (lockedhere) o.lock();
    if (o.locked())
        for (int sy = 0; sy < o.surfaceheight; ++sy) paintrow(o.lockedrow(sy), sy, o, at, picture, pixels);
    if (lockedhere) o.unlock();
}

void restorepicture(const tbitmap& bitmap, tgfxoutpal& sink) {
    const bool opened = !sink.inframe;
    if (opened) sink.framebegin();
    const int rows = std::min(bitmap.height(), static_cast<int>(sink.height));
    const int cols = std::min(bitmap.width(), static_cast<int>(sink.width));
    if (bitmap.bpp() == 8) {
        for (int i = 0; i < 256; ++i) sink.pal[i] = swaprb(bitmap.palette[i]);
        sink.palchanged(0, 256);
        for (int y = 0; y < rows; ++y)
            if (uint8_t* line = sink.getline(y)) std::memcpy(line, bitmap.row(y), static_cast<size_t>(cols));
    } else {
        // Each line gets its own palette: index i is the colour of column i.
        uint32_t saved[256];
        std::copy(std::begin(sink.pal), std::end(sink.pal), saved);
        for (int y = 0; y < rows; ++y) {
            uint8_t* line = sink.getline(y);
            if (!line) break;
            for (int i = 0; i < cols; ++i) {
                sink.pal[i] = swaprb(bitmap.rgb(i, y));
                line[i] = static_cast<uint8_t>(i);
            }
            sink.palchanged(0, cols);
            sink.flushline();
        }
        std::copy(std::begin(saved), std::end(saved), sink.pal);
        sink.palchanged(0, 256);
    }
    if (opened) sink.frameend();
}

tbitmap framedpicture(const tbitmap& picture, const tbitmap& screen, int x, int y) {
    tbitmap out = picture.converted(32);
    for (int sy = 0; sy < screen.height(); ++sy)
        for (int sx = 0; sx < screen.width(); ++sx) {
            const int px = x + sx, py = y + sy;
            if (px >= 0 && py >= 0 && px < out.width() && py < out.height()) out.setrgb(px, py, screen.rgb(sx, sy));
        }
    return out;
}
