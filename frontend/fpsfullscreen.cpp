/*
 * Draws a short text of digits, '/' and spaces into a locked surface for a set number of frames.
 * settext stores the text, position and countdown. Each draw call uses up one frame of the
 * countdown. When the pixel size has changed, it first rebuilds every glyph's bitmap at that size,
 * then copies the glyphs left to right. Pixels outside the surface are skipped, and each covered
 * pixel has every byte set to 0xFF or 0x00.
 */
#include "frontend/fpsfullscreen.h"

#include <cstring>

namespace {

// "0"-"9", "/" and space; 6 columns by 8 rows, "#" set.
const char* const font[12][tfpsfullscreen::glyphheight] = {
    {".###..", "#...#.", "#..##.", "#.#.#.", "##..#.", "#...#.", ".###..", "......"},
    {"..#...", ".##...", "..#...", "..#...", "..#...", "..#...", ".###..", "......"},
    {".###..", "#...#.", "....#.", "...#..", "..#...", ".#....", "#####.", "......"},
    {".###..", "#...#.", "....#.", "..##..", "....#.", "#...#.", ".###..", "......"},
    {"...#..", "..##..", ".#.#..", "#..#..", "#####.", "...#..", "...#..", "......"},
    {"#####.", "#.....", "####..", "....#.", "....#.", "#...#.", ".###..", "......"},
    {"..##..", ".#....", "#.....", "####..", "#...#.", "#...#.", ".###..", "......"},
    {"#####.", "....#.", "...#..", "..#...", ".#....", ".#....", ".#....", "......"},
    {".###..", "#...#.", "#...#.", ".###..", "#...#.", "#...#.", ".###..", "......"},
    {".###..", "#...#.", "#...#.", ".####.", "....#.", "...#..", ".##...", "......"},
    {"....#.", "....#.", "...#..", "..#...", ".#....", "#.....", "#.....", "......"},
    {"......", "......", "......", "......", "......", "......", "......", "......"},
};

}  // namespace

void tfpsfullscreen::settext(const std::string& newtext, int newx, int newy, int frames) {
  text = newtext;
  x = newx;
  y = newy;
  countdown = frames;
}

int tfpsfullscreen::glyphindex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == '/') return 10;
  // Any other character maps to glyph 11, which is blank.
  return 11;
}

void tfpsfullscreen::buildcache(int pixelsize) {
  // All twelve bitmaps are rebuilt together for the new size.
  cache.assign(12, {});
  int w = glyphwidth * pixelsize;
  int h = glyphheight * pixelsize;
  for (int g = 0; g < 12; ++g) {
    cache[g].resize(static_cast<size_t>(w) * h);
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px)
        cache[g][static_cast<size_t>(py) * w + px] = font[g][py / pixelsize][px / pixelsize] == '#';
  }
  cachedsize = pixelsize;
}

void tfpsfullscreen::draw(const tsurfaceview& surface, int pixelsize) {
  // Nothing is drawn, and no frame is used up, when the countdown has run out, there is no
  // surface, or the pixel size is below 1.
  if (countdown <= 0 || !surface.pixels || pixelsize < 1) return;
  --countdown;
  if (pixelsize != cachedsize) buildcache(pixelsize);
  int left = x;
  for (char c : text) {
    drawglyph(surface, glyphindex(c), left);
    // Glyphs advance by a full scaled cell; the font's blank last column provides the spacing.
    left += glyphwidth * pixelsize;
  }
}

void tfpsfullscreen::drawglyph(const tsurfaceview& surface, int glyph, int left) const {
  int w = glyphwidth * cachedsize;
  int h = glyphheight * cachedsize;
  const std::vector<bool>& pixels = cache[glyph];
  for (int py = 0; py < h; ++py) {
    int sy = y + py;
    // Rows above or below the surface are skipped, which clips text placed partly off it.
    if (sy < 0 || sy >= surface.height) continue;
    uint8_t* row = surface.pixels + sy * surface.pitch;
    for (int px = 0; px < w; ++px) {
      int sx = left + px;
      if (sx < 0 || sx >= surface.width) continue;
      bool on = pixels[static_cast<size_t>(py) * w + px];
      // Every byte of the pixel is set, so a pixel of any bytesperpixel becomes all ones or all
      // zeros.
      std::memset(row + static_cast<ptrdiff_t>(sx) * surface.bytesperpixel, on ? 0xFF : 0x00,
                  surface.bytesperpixel);
    }
  }
}
