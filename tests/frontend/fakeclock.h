#pragma once
#include "base/clock.h"

// Time that moves only when a test moves it or something sleeps on it.
class fakeclock : public tclock {
 public:
  double monotonic() override { return t; }
  long double wallclock() override { return wall; }
  void sleep(double seconds) override {
    t += seconds;
    slept += seconds;
    ++sleeps;
  }

  double t = 1000;
  long double wall = 1.7e9L;
  double slept = 0;
  int sleeps = 0;
};
