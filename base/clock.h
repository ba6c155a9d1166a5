#pragma once

// A source of time. The program runs on the system's clock; tests give the
// parts that pace themselves a fake one whose time moves only when told
// (sleeping on it just advances it).
class tclock {
 public:
  virtual ~tclock() = default;

  // Seconds on a steady scale with an arbitrary zero.
  virtual double monotonic() = 0;
  // Seconds since 1970-01-01 00:00 UTC; may jump when the system time is set.
  virtual long double wallclock() = 0;
  virtual void sleep(double seconds) = 0;
};
