/*
 * A code is down only when the key-state callback says so; with no window callback, window
 * activity is not checked.
 */
#include "frontend/joywinkb.h"

#include <utility>

tjoywinkb::tjoywinkb(tkeystate keystate, twindowactive windowactive)
    : keystate(std::move(keystate)), windowactive(std::move(windowactive)) {}

bool tjoywinkb::isdown(int code) {
  // Codes below 8 are the mouse buttons.
  if (code < 8 || code > 255) return false;
  if (windowactive && !windowactive()) return false;
  return keystate && keystate(code);
}
