/*
 * Draws the debug overlays one row at a time into the overlay picture. nextline hands out rows
 * from the top and returns null once overlayheight rows are used, so later overlays lose rows
 * instead of overrunning. draw resets row each frame, so the overlays stack in a fixed order.
 * Timing comes from a deque of per-phase durations, newest first, capped at timingframes entries.
 */
#include "frontend/debugoverlays.h"

#include <algorithm>
#include <cmath>

#include "frontend/joysleep.h"
#include "frontend/loopvideo.h"

namespace {

constexpr int width = tloopvideo::overlaywidth;
constexpr uint8_t background = tloopvideo::overlayblack;
constexpr uint8_t white = tloopvideo::overlaywhite;
constexpr uint8_t green = tloopvideo::overlaygreen;

// Full width of the bars.
constexpr double sleepscale = 0.017;
constexpr double intervalscale = 0.050;
constexpr double phasescale = 0.017;

// More frames than fit below each other are of no use.
constexpr size_t timingframes = tloopvideo::overlayheight / tdebugoverlays::timingrows + 1;

// The negated test also turns NaN into 0. The length is seconds / fullscale * width, rounded and
// capped at width. For example, with a width of 160, 0.0085 s at 0.017 s full scale gives 80
// pixels.
int pixels(double seconds, double fullscale) {
  if (!(seconds > 0)) return 0;
  return static_cast<int>(std::min<double>(width, std::lround(seconds / fullscale * width)));
}

}  // namespace

void tdebugoverlays::addtiming(const double* stamps) {
  std::array<double, phases> phase;
  // Six stamps give five differences.
  for (int i = 0; i < phases; ++i) phase[i] = stamps[i + 1] - stamps[i];
  history.push_front(phase);
  // The cap is one frame more than fit whole, so a partly visible last frame still draws.
  if (history.size() > timingframes) history.pop_back();
}

void tdebugoverlays::draw(tloopvideo& out, const tjoysleep& sleeper) {
  row = 0;
  if (on[palettetest]) drawpalette(out);
  if (on[latency]) drawlatency(out, sleeper);
  if (on[timing]) drawtiming(out);
}

uint8_t* tdebugoverlays::nextline(tloopvideo& out) {
  if (row >= tloopvideo::overlayheight) return nullptr;
  return out.overlayline(row++);
}

void tdebugoverlays::bar(tloopvideo& out, double seconds, double fullscale, uint8_t colour, double mark) {
  uint8_t* line = nextline(out);
  if (!line) return;
  int n = pixels(seconds, fullscale);
  std::fill(line, line + n, colour);
  // The rest of the row is cleared every frame, so a shorter bar leaves no trace of a longer
  // earlier one.
  std::fill(line + n, line + width, background);
  if (mark > 0) {
    int at = pixels(mark, fullscale);
    // A mark at or beyond full scale is not drawn.
    if (at < width) line[at] = green;
  }
}

void tdebugoverlays::drawlatency(tloopvideo& out, const tjoysleep& sleeper) {
  bar(out, sleeper.sleep(), sleepscale, green);
  double intervals[tjoysleep::historycount] = {};
  sleeper.intervals(intervals);
  // Always all rows, so that what follows stays in place.
  for (double interval : intervals) bar(out, interval, intervalscale, white, sleeper.period());
}

void tdebugoverlays::drawtiming(tloopvideo& out) {
  for (const auto& frame : history)
    for (int p = 0; p < phases; ++p)
      for (int r = 0; r < 2; ++r) bar(out, frame[p], phasescale, p % 2 ? green : white);
}

void tdebugoverlays::drawpalette(tloopvideo& out) {
  for (int half = 0; half < 2; ++half) {
    uint8_t* line = nextline(out);
    if (!line) return;
    // The first 128 columns show indices 0-127 in the first row and 128-255 in the second; the
    // rest is background.
    for (int x = 0; x < width; ++x) line[x] = x < 128 ? static_cast<uint8_t>(128 * half + x) : background;
  }
}
