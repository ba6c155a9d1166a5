#pragma once
#include <array>
#include <cstdint>
#include <deque>

class tloopvideo;
class tjoysleep;

// The main loop's debug overlays, drawn over the picture of drawn frames
// and switched on and off in the main window (Ctrl+Shift+9, 8 and 7):
//
// - input latency: the sleeper's current sleep before the input poll (one
//   row, 160 pixels = 17 ms, green), then the intervals between its last
//   calls, oldest first (one row each, 160 pixels = 50 ms, white, the frame
//   period marked green);
// - frame timing: the five phases of a frame (two rows each, 160 pixels =
//   17 ms, white and green by turns), the newest frame on top and older
//   ones below it, so the bars scroll down by ten rows per frame;
// - palette test: indices 0-127 in one row and 128-255 in the next.
//
// They stack from the top of the picture: palette test, input latency,
// frame timing (which fills whatever is left, so it comes last).
class tdebugoverlays {
 public:
  enum tkind { latency, timing, palettetest, kinds };

  // The loop stamps the time at six points of every pass; the phases in
  // between are: the input-latency sleep and input poll, emulating the
  // frame, finishing the picture (overlays, scaling), presenting it, and
  // the rest of the pass with its pacing wait.
  static constexpr int phases = 5;
  static constexpr int stampcount = phases + 1;
  static constexpr int timingrows = 2 * phases;

  void toggle(tkind which) { on[which] = !on[which]; }

  // A pass of the loop ended with these stamps (seconds).
  void addtiming(const double* stamps);
  // The loop starts (again): what came before has nothing to do with it.
  void cleartiming() { history.clear(); }
  // Into the frame just finished.
  void draw(tloopvideo& out, const tjoysleep& sleeper);

  bool on[kinds] = {};

 private:
  uint8_t* nextline(tloopvideo& out);
  void bar(tloopvideo& out, double seconds, double fullscale, uint8_t colour, double mark = -1);
  void drawlatency(tloopvideo& out, const tjoysleep& sleeper);
  void drawtiming(tloopvideo& out);
  void drawpalette(tloopvideo& out);

  int row = 0;  // the next picture line to draw
  std::deque<std::array<double, phases>> history;  // newest first
};
