#include "frontend/joywinkbevents.h"

#include <algorithm>
#include <iterator>

bool tjoywinkbevents::isdown(int code) {
  if (code < 0) return false;
  return keys[code & 0xFF] || latched[code & 0xFF];
}

void tjoywinkbevents::releaseall() {
  std::fill(std::begin(keys), std::end(keys), false);
  polled();
}

void tjoywinkbevents::polled() { std::fill(std::begin(latched), std::end(latched), false); }

void tjoywinkbevents::setkey(int code, bool down) {
  // 255 stands for "no key" in the settings file and must never match.
  if (code < 0 || code >= 255) return;
  keys[code] = down;
  if (down) latched[code] = true;
}
