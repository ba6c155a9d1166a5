/*
 * poll stores the latest good controller reading, throttled while slow; isdown answers each of the
 * 44 codes from that stored reading.
 */
#include "frontend/joywindows.h"

#include <cstdlib>
#include <utility>

#include "base/clock.h"

namespace {

constexpr uint32_t axislow = 0x4400;
constexpr uint32_t axishigh = 0xBBFF;
constexpr double slowinterval = 0.25;

}  // namespace

tjoywindows::tjoywindows(int id, std::unique_ptr<tjoysource> source, tclock& clock)
    : joyid(id), source(std::move(source)), clock(clock) {}

void tjoywindows::poll() {
  if (slow) {
    double now = clock.monotonic();
    if (haslast && now - lastread < slowinterval) return;
    haslast = true;
    lastread = now;
  }
  tjoyreading reading;
  bool ok = source && source->read(reading);
  // A failed read reports every code up until a later read succeeds.
  if (!ok) {
    valid = false;
    return;
  }
  // The first movement after a good reading shows the controller is in use.
  if (everread && !(reading == state)) slow = false;
  everread = true;
  valid = true;
  state = reading;
}

bool tjoywindows::isdown(int code) {
  if (!valid || code < 0 || code >= codes) return false;
  if (code < 8) {
    const uint32_t axes[4] = {state.x, state.y, state.z, state.r};
    uint32_t value = axes[code / 2];
    // Odd codes are the high side of their axis: code 3 is down when y exceeds 0xBBFF.
    return (code & 1) ? value > axishigh : value < axislow;
  }
  if (code < 40) return (state.buttons >> (code - 8)) & 1;
  return hatdirection(code - 40);
}

bool tjoywindows::hatdirection(int direction) const {
  if (state.pov < 0 || state.pov >= 36000) return false;
  int diff = state.pov - direction * 9000;
  while (diff > 18000) diff -= 36000;
  while (diff < -18000) diff += 36000;
  // Directions are 90-degree steps from up; within 60 degrees counts, so 45 degrees is both
  // neighbours.
  return std::abs(diff) <= 6000;
}
