#pragma once
#include "base/clock.h"

// The program's two clocks with the promises the rest of the program builds
// on: the precise clock never goes back (frame pacing, sound, link time
// stamps), and the wall clock ignores small steps back (the cartridge clock
// would otherwise count a second twice) while following a real change of
// the system time.
class tprecisetime {
 public:
  explicit tprecisetime(tclock& source) : source(source) {}

  // Seconds, arbitrary zero. A reading below the last one becomes the last
  // one plus a microsecond.
  double precise();
  // Seconds since 1970 UTC. A reading up to 1.5 s below the last one becomes
  // the last one plus 0.1 microsecond; a bigger step back is taken as is.
  long double wall();

  tclock& clock() { return source; }

 private:
  tclock& source;
  bool haveprecise = false;
  double lastprecise = 0;
  bool haveunix = false;
  long double lastunix = 0;
};

// The clock preciseclock() and unixclock() read: the system's, unless
// another was installed.
tclock& currentclock();
// Installs a clock (nullptr: the system's again) and forgets the values the
// monotonicity rules remember.
void setcurrentclock(tclock* clock);

// Through currentclock().
double preciseclock();
long double unixclock();

// Raising the process priority and the system timer resolution for timing
// critical stretches is not needed with the clocks we have; these keep the
// nesting so callers stay paired.
void boostpriority();
void restorepriority();
int prioritynesting();
