#include "base/systemclock.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>

double tsystemclock::monotonic() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

long double tsystemclock::wallclock() {
  using namespace std::chrono;
  // Whole and fractional seconds apart, so no precision is lost before the
  // extended type gets them.
  auto since = system_clock::now().time_since_epoch();
  auto whole = duration_cast<seconds>(since);
  long double fraction = duration<long double>(since - whole).count();
  return static_cast<long double>(whole.count()) + fraction;
}

void tsystemclock::sleep(double seconds) {
  if (!(seconds > 0)) return;
  timespec wait{};
  double whole = std::floor(seconds);
  wait.tv_sec = static_cast<time_t>(whole);
  wait.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  // A signal cuts the sleep short; sleep the rest.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

tsystemclock& systemclock() {
  static tsystemclock clock;
  return clock;
}
