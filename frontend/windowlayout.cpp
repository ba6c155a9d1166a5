#include "frontend/windowlayout.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int lcdwidth = 160, lcdheight = 144;
constexpr int snapdistance = 20;
constexpr int rightmargin = 20;
constexpr int tilingslack = 100;
constexpr int checkablesizes = 4;

}  // namespace

tframepicture framepicture(int width, int height, int x, int y) {
  tframepicture p;
  if (width <= 0 || height <= 0) return p;
  p.width = std::max(width, lcdwidth);
  p.height = std::max(height, lcdheight);
  p.x = x;
  p.y = y;
  return p;
}

tsize screensize(int clientwidth, int clientheight, const tframepicture& p) {
  return {clientwidth * lcdwidth / p.width, clientheight * lcdheight / p.height};
}

trect placescreen(int clientwidth, int clientheight, const tframepicture& p, tsize screen) {
  trect r;
  r.width = screen.width;
  r.height = screen.height;
  r.left = (clientwidth - p.width * screen.width / lcdwidth) / 2 + p.x * screen.width / lcdwidth;
  r.top = (clientheight - p.height * screen.height / lcdheight) / 2 + p.y * screen.height / lcdheight;
  return r;
}

tsize clientsizefor(const tframepicture& p, int width, int height) {
  return {p.width * width / lcdwidth, p.height * height / lcdheight};
}

tpoint windowposition(int centrex, int centrey, int w, int h, int screenw, int screenh) {
  int cx = centrex != 0 ? centrex : screenw / 2;
  cx = std::max(cx, w / 2);
  cx = std::min(cx, screenw - rightmargin);
  int cy = centrey != 0 ? centrey : screenh / 2;
  // No limit at the bottom: a window taller than the screen keeps its top.
  cy = std::max(cy, h / 2);
  return {cx - w / 2, cy - h / 2};
}

int snapdimension(int value, int step) {
  if (step <= 0) return value;
  int nearest = (value + step / 2) / step * step;
  if (nearest == 0) return value;  // never snap a window away
  return std::abs(nearest - value) < snapdistance ? nearest : value;
}

tsize snapclientsize(tsize proposed, int outerheight, const tframepicture& p, int screenw, int screenh) {
  if (proposed.width == screenw && outerheight > screenh - tilingslack) return proposed;
  return {snapdimension(proposed.width, p.width), snapdimension(proposed.height, p.height)};
}

int checkedsizeitem(int screenwidth, int screenheight) {
  for (int n = 1; n <= checkablesizes; ++n)
    if (screenwidth == lcdwidth * n && screenheight == lcdheight * n) return n;
  return 0;
}
