/*
 * Keeps one tprecisetime over the current clock. It is built on the first read and dropped
 * whenever a clock is installed, so the last readings it remembers never carry over to another
 * clock. The priority calls only count nesting, and restorepriority never takes the count below
 * zero.
 */
#include "frontend/precisetime.h"

#include <memory>

#include "base/systemclock.h"

double tprecisetime::precise() {
  double now = source.monotonic();
  if (haveprecise && now < lastprecise) now = lastprecise + 1e-6;
  haveprecise = true;
  lastprecise = now;
  return now;
}

long double tprecisetime::wall() {
  long double now = source.wallclock();
  // For example, with a last reading of 100.0, a reading of 99.0 becomes 100.0000001, while 98.0
  // is taken as is.
  if (haveunix && now < lastunix && now >= lastunix - 1.5L) now = lastunix + 1e-7L;
  haveunix = true;
  lastunix = now;
  return now;
}

namespace {

tclock* installed = nullptr;
std::unique_ptr<tprecisetime> global;

tprecisetime& globaltime() {
  if (!global) global = std::make_unique<tprecisetime>(currentclock());
  return *global;
}

int nesting = 0;

}  // namespace

tclock& currentclock() { return installed ? *installed : systemclock(); }

void setcurrentclock(tclock* clock) {
  installed = clock;
  global.reset();
}

double preciseclock() { return globaltime().precise(); }

long double unixclock() { return globaltime().wall(); }

void boostpriority() { ++nesting; }

void restorepriority() {
  if (nesting > 0) --nesting;
}

int prioritynesting() { return nesting; }
