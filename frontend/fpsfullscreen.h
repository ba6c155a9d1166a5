#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A locked output surface as the overlay writes into it.
struct tsurfaceview {
  uint8_t* pixels = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
  int bytesperpixel = 4;
};

// The frame rate drawn into the picture in full-screen mode, where there is
// no caption to show it: one line of "0"-"9", "/" and spaces in a built-in
// 6 x 8 font, white on black, each font pixel a square of the output's
// pixel size.
class tfpsfullscreen {
 public:
  static constexpr int glyphwidth = 6;
  static constexpr int glyphheight = 8;

  // Shows `text` at (x, y) output pixels for the next `frames` frames.
  void settext(const std::string& text, int x, int y, int frames);
  // Once per drawn frame into the locked surface.
  void draw(const tsurfaceview& surface, int pixelsize);

  int framesleft() const { return countdown; }

 private:
  void buildcache(int pixelsize);
  void drawglyph(const tsurfaceview& surface, int glyph, int left) const;
  static int glyphindex(char c);

  std::string text;
  int x = 0, y = 0;
  int countdown = 0;
  // Per glyph, its rows scaled to the pixel size: one flag per output pixel.
  std::vector<std::vector<bool>> cache;
  int cachedsize = 0;
};
