/*
 * Measures how far apart two same-sized pictures are by converting each pixel to greyscale and
 * keeping the largest absolute difference.
 */
#include "tools/headless/picturecompare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "video/bitmap.h"

static double grey(uint32_t rgb)
{
    return 0.299 * ((rgb >> 16) & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * (rgb & 0xFF);
}

int greydifference(const tbitmap& a, const tbitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return -1;
    double worst = 0;
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++)
            worst = std::max(worst, std::fabs(grey(a.rgb(x, y)) - grey(b.rgb(x, y))));
    // Rounded to the nearest whole number, so pure white against black gives 255.
    return static_cast<int>(std::lround(worst));
}
