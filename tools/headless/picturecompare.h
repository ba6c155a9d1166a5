#pragma once

class tbitmap;

// How far two pictures are apart, the way public emulator comparisons judge
// test-ROM screens: both taken to greyscale (L = 0.299 R + 0.587 G + 0.114 B)
// and the largest difference of one pixel returned; -1 when the sizes differ.
int greydifference(const tbitmap& a, const tbitmap& b);

// The largest greyscale difference at which two screens count as the same.
constexpr int greytolerance = 50;
