#pragma once
#include "base/clock.h"

// The operating system's clocks: steady_clock for the monotonic scale,
// system_clock for the wall clock and nanosleep for sleeping.
class tsystemclock : public tclock {
 public:
  double monotonic() override;
  long double wallclock() override;
  void sleep(double seconds) override;
};

tsystemclock& systemclock();
