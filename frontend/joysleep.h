#pragma once
#include <cstdint>

class tclock;

// Moves the input poll as close as it can to the moment the picture is
// shown (vsync modes): sleeps a little before each frame's input is read,
// growing the sleep slowly while frames stay on time and shrinking it when
// a frame came late, remembering which sleeps made frames late.
class tjoysleep {
 public:
  static constexpr int latecount = 8;
  static constexpr int historycount = 11;

  explicit tjoysleep(tclock& clock);

  // The display's refresh rate (0: unknown) and the sleep to start with.
  void setrate(double hz);
  // Once per frame before input is read.
  void wait(bool lastskipped);
  // The pacing wait slept: a late frame after it is not our fault.
  void woke() { wokeflag = true; }

  double sleep() const { return sleeptime; }
  double period() const { return frameperiod; }
  double latemaximum() const;
  // Intervals between the last calls, oldest first (for the overlay).
  int intervals(double* out) const;

  double extra = 0;  // one frame's additional sleep; cleared by wait

 private:
  bool phasejump(double now);
  void record(double now, double interval);
  void adjust();
  void addlate();
  void clearhistory();
  double averageinterval() const;

  tclock* clock;
  double rate = 0;
  double sleeptime = 0.008;
  double frameperiod = 1.0 / 60;
  double maxsleep = 0.75 / 60;
  bool havecall = false;
  double lastcall = 0;
  bool late = false;
  bool prevlate = false;
  bool wokeflag = false;
  double latehistory[latecount];
  int latenext = 0;
  double intervalhistory[historycount] = {};
  double timehistory[historycount] = {};
  int historyfill = 0;
  int historynext = 0;
  double latemax = 0.008;
};
