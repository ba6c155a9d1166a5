#pragma once
#include <cstddef>
#include <cstdint>

// Row operations of the software stages. Rows are raw surface rows of
// `count` pixels of the given size in bytes.

// Writes every source pixel twice (2 x count pixels). Works from the end, so
// dst may be the same address as src.
void doublerow(uint8_t* dst, const uint8_t* src, size_t count, int bytesperpixel);

// Each pixel becomes the average of a and b, per channel rounded down:
// bytewise for 24 and 32 bits, per 5-6-5 field for 16 bits. dst may be a or b.
void blendrow(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t count, int bytesperpixel);

// Half brightness: the blend with black.
void halfrow(uint8_t* dst, const uint8_t* src, size_t count, int bytesperpixel);
