/*
 * Row helpers for the software stages: doublerow widens a row by repeating each pixel, blendrow
 * averages two rows and halfrow halves brightness, each dispatching on pixel size. 16-bit rows are
 * handled as 5-6-5 words; other sizes are worked byte by byte or four bytes at a time.
 */
#include "video/gfxfilters.h"

#include <cstring>

namespace {

template <class T>
void doublepixels(uint8_t* dst, const uint8_t* src, size_t count) {
    // Working back from the last pixel: with dst equal to src, pixel i lands at 2i and 2i+1, both
    // at or past i, so no unread source pixel is overwritten.
    for (size_t i = count; i-- > 0;) {
        T v;
        std::memcpy(&v, src + i * sizeof(T), sizeof(T));
        std::memcpy(dst + 2 * i * sizeof(T), &v, sizeof(T));
        std::memcpy(dst + (2 * i + 1) * sizeof(T), &v, sizeof(T));
    }
}

void double24(uint8_t* dst, const uint8_t* src, size_t count) {
    for (size_t i = count; i-- > 0;) {
        uint8_t p[3] = {src[3 * i], src[3 * i + 1], src[3 * i + 2]};
        std::memcpy(dst + 6 * i, p, 3);
        std::memcpy(dst + 6 * i + 3, p, 3);
    }
}

// Halving before adding keeps sums within a byte; the 0x7F mask drops the bit shifted in from the
// next byte. Example: bytes 0xFF and 0x01 give 0x7F + 0x00 = 0x7F.
uint32_t blend32(uint32_t a, uint32_t b) { return ((a >> 1) & 0x7F7F7F7F) + ((b >> 1) & 0x7F7F7F7F); }
uint16_t blend565(uint16_t a, uint16_t b) {
    // After the shift, 0x7BEF clears the bit each 5-6-5 field receives from its neighbour, so
    // fields never spill; 0xFFFF with 0x0000 gives 0x7BEF.
    return static_cast<uint16_t>(((a >> 1) & 0x7BEF) + ((b >> 1) & 0x7BEF));
}

// Bytewise average, four bytes at a time; the tail byte by byte.
void blendbytes(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t bytes) {
    size_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        uint32_t r = blend32(x, y);
        std::memcpy(dst + i, &r, 4);
    }
    for (; i < bytes; ++i) dst[i] = static_cast<uint8_t>((a[i] >> 1) + (b[i] >> 1));
}

void blend16(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint16_t x, y;
        std::memcpy(&x, a + 2 * i, 2);
        std::memcpy(&y, b + 2 * i, 2);
        uint16_t r = blend565(x, y);
        std::memcpy(dst + 2 * i, &r, 2);
    }
}

}  // namespace

void doublerow(uint8_t* dst, const uint8_t* src, size_t count, int bytesperpixel) {
    switch (bytesperpixel) {
        case 4: doublepixels<uint32_t>(dst, src, count); break;
        case 3: double24(dst, src, count); break;
        case 2: doublepixels<uint16_t>(dst, src, count); break;
        // One byte per pixel, and any unlisted size, is doubled as single bytes.
        default: doublepixels<uint8_t>(dst, src, count); break;
    }
}

void blendrow(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t count, int bytesperpixel) {
    if (bytesperpixel == 2)
        blend16(dst, a, b, count);
    else
        blendbytes(dst, a, b, count * static_cast<size_t>(bytesperpixel));
}

void halfrow(uint8_t* dst, const uint8_t* src, size_t count, int bytesperpixel) {
    if (bytesperpixel == 2) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t x;
            std::memcpy(&x, src + 2 * i, 2);
            x = static_cast<uint16_t>((x >> 1) & 0x7BEF);
            std::memcpy(dst + 2 * i, &x, 2);
        }
        return;
    }
    size_t bytes = count * static_cast<size_t>(bytesperpixel);
    // Shifting each byte halves every 8-bit channel with no masking needed.
    for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(src[i] >> 1);
}
