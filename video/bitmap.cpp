/*
 * Stores pixels of four formats in one flat byte vector. raw and setraw read and write a pixel's
 * stored value according to the pixel's width. rgb and setrgb translate that value to and from
 * 0xRRGGBB, through the palette or the 5-6-5 packing. converted builds a new picture pixel by
 * pixel through the colour calls.
 */
#include "video/bitmap.h"

#include <cstring>
#include <stdexcept>

tbitmap::tbitmap(int width, int height, int bpp) { resize(width, height, bpp); }

void tbitmap::resize(int width, int height, int bpp) {
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw std::runtime_error("unsupported bits per pixel");
    if (width < 0 || height < 0) throw std::runtime_error("bad picture size");
    w = width;
    h = height;
    bits = bpp;
    // Allocates pitch times height bytes, all zero, and discards the previous contents.
    data.assign(pitch() * static_cast<size_t>(h), 0);
}

uint32_t tbitmap::raw(int x, int y) const {
    // x and y must lie inside the picture, since the offset is x times the bytes per pixel into
    // row y.
    const uint8_t* p = row(y) + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
    switch (bits) {
        case 8: return p[0];
        case 16: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        // Assembled byte by byte with the first byte lowest, so that byte is the blue channel of
        // 0xRRGGBB.
        case 24: return p[0] | (p[1] << 8) | (p[2] << 16);
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void tbitmap::setraw(int x, int y, uint32_t value) {
    uint8_t* p = row(y) + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
    switch (bits) {
        case 8: p[0] = static_cast<uint8_t>(value); break;
        case 16: {
            uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
            break;
        }
        case 24:
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            break;
        default: std::memcpy(p, &value, 4); break;
    }
}

uint32_t tbitmap::rgb(int x, int y) const {
    uint32_t v = raw(x, y);
    switch (bits) {
        // The index is looked up in palette, and the palette entry's top byte is dropped.
        case 8: return palette[v] & 0xFFFFFF;
        case 16: return rgbfrom565(static_cast<uint16_t>(v));
        default: return v & 0xFFFFFF;
    }
}

void tbitmap::setrgb(int x, int y, uint32_t color) {
    // For 8-bit pictures setraw keeps only the low byte, which is the blue channel, as the index.
    setraw(x, y, bits == 16 ? rgbto565(color) : color & 0xFFFFFF);
}

tbitmap tbitmap::converted(int bpp) const {
    // The same format returns a plain copy, palette included.
    if (bpp == bits) return *this;
    if (bpp == 8) throw std::runtime_error("unsupported bits per pixel");
    tbitmap out(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.setrgb(x, y, rgb(x, y));
    return out;
}

uint16_t rgbto565(uint32_t color) {
    uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    // 0xFF8040 gives r 31, g 32 and b 8, which pack to 0xF800 | 0x400 | 8 = 0xFC08.
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

uint32_t rgbfrom565(uint16_t pixel) {
    uint32_t r = (pixel >> 11) & 31, g = (pixel >> 5) & 63, b = pixel & 31;
    // Repeating the top bits keeps full scale full (31 becomes 255). 0xFC08 widens back to
    // 0xFF8242.
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
}
