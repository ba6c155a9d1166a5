#pragma once
#include <functional>

class tclock;

// Returns at (a prediction of) the display's next vertical blank. Asking
// the display itself is slow and ties up the thread, so the real wait is
// used only a few times per second; in between the period and phase
// learned from it predict the next vblank and we sleep until then.
class tvblankwait {
 public:
  static constexpr int ringsize = 50;

  // `realwait` returns at the display's next vblank (a back end installs it).
  tvblankwait(tclock& clock, std::function<void()> realwait);

  void wait();

  double period() const { return frameperiod; }
  double phase() const { return framephase; }
  int realwaits() const { return realcount; }

 private:
  void calibrate();
  void waitpredicted();
  void resync();
  void record(double t);
  void reestimate();
  bool estimatephase();
  void startover();
  double predicted(double now) const;

  tclock& clock;
  std::function<void()> realwait;
  bool calibrated = false;
  double frameperiod = 0;
  double framephase = 0;
  double ring[ringsize] = {};
  int ringfill = 0;
  int ringnext = 0;
  int reestimates = 0;
  double nextresync = 0;
  int realcount = 0;
};
