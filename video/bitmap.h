#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A picture in memory: screenshots, border and background pictures, and the
// frames the headless runner keeps. Rows run top to bottom without padding.
// Pixel formats, stored in the machine's byte order:
//   8  palette indices, `palette` holds 256 colours
//   16 red 5 bits at 11, green 6 bits at 5, blue 5 bits at 0
//   24 three bytes: blue, green, red
//   32 0x00RRGGBB
// Colours handed in and out (`palette`, `rgb`) are 0xRRGGBB, the layout of
// 24- and 32-bit surfaces, not the red-low layout of the output palette.
class tbitmap {
public:
    tbitmap() = default;
    tbitmap(int width, int height, int bpp);

    // Throws "unsupported bits per pixel" for formats other than the four.
    void resize(int width, int height, int bpp);

    int width() const { return w; }
    int height() const { return h; }
    int bpp() const { return bits; }
    int bytesperpixel() const { return bits / 8; }
    size_t pitch() const { return static_cast<size_t>(w) * static_cast<size_t>(bits / 8); }
    bool empty() const { return w == 0 || h == 0; }

    uint8_t* row(int y) { return data.data() + pitch() * static_cast<size_t>(y); }
    const uint8_t* row(int y) const { return data.data() + pitch() * static_cast<size_t>(y); }

    // The stored value of a pixel (index, packed 5-6-5, 24 or 32 bits).
    uint32_t raw(int x, int y) const;
    void setraw(int x, int y, uint32_t value);
    // The pixel's colour as 0xRRGGBB.
    uint32_t rgb(int x, int y) const;
    // Stores the nearest colour the format holds; 8-bit pictures are not
    // matched against their palette (the value is taken as an index).
    void setrgb(int x, int y, uint32_t color);

    // The same picture in another format (8 bits only as a target when the
    // source is 8 bits already).
    tbitmap converted(int bpp) const;

    uint32_t palette[256] = {};
    std::vector<uint8_t> data;

private:
    int w = 0, h = 0, bits = 32;
};

// 0xRRGGBB <-> 5-6-5, each channel widened by repeating its top bits.
uint16_t rgbto565(uint32_t color);
uint32_t rgbfrom565(uint16_t pixel);
