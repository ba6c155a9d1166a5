/*
 * start marks every code already held as ignored. Each poll then records newly held codes with
 * their time and round. A code held past holdseconds is taken only when it is the only one held.
 * Otherwise, codes that went down in its round join ignored and a later poll decides again.
 */
#include "frontend/joycapture.h"

#include "base/clock.h"
#include "frontend/joybase.h"

namespace {

constexpr double holdseconds = 0.3;

}  // namespace

void tjoycapture::adddevice(tjoybase& device, int controllerid) {
  devices.emplace_back(&device, controllerid);
}

// A negative watcheddevice means no controller code has been taken yet, so every device is read.
bool tjoycapture::watched(int device) const { return watcheddevice < 0 || device == watcheddevice; }

void tjoycapture::start() {
  held.clear();
  ignored.clear();
  for (int d = 0; d < static_cast<int>(devices.size()); ++d) {
    tjoybase& device = *devices[d].first;
    device.poll();
    for (int code = 0; code < device.codecount(); ++code)
      if (device.isdown(code)) ignored.insert({d, code});
  }
}

std::optional<tjoycapture::tcode> tjoycapture::poll() {
  ++round;
  readdevices();
  std::optional<tcode> best = candidate(clock.monotonic());
  if (!best) return std::nullopt;
  if (held.size() == 1) {
    take(*best);
    return best;
  }
  // Codes that went down in the same round as the candidate came with it.
  int bestround = held[*best].round;
  for (auto it = held.begin(); it != held.end();) {
    if (it->first != *best && it->second.round == bestround) {
      ignored.insert(it->first);
      it = held.erase(it);
    } else {
      ++it;
    }
  }
  return std::nullopt;
}

void tjoycapture::readdevices() {
  double now = clock.monotonic();
  for (int d = 0; d < static_cast<int>(devices.size()); ++d) {
    if (!watched(d)) continue;
    tjoybase& device = *devices[d].first;
    device.poll();
    for (int code = device.codecount() - 1; code >= 0; --code) {
      tcode key{d, code};
      if (!device.isdown(code)) {
        held.erase(key);
        // Letting a code go also lifts its ignore, so pressing it again can capture it.
        ignored.erase(key);
      } else if (!ignored.count(key) && !held.count(key)) {
        held[key] = {now, round};
      }
    }
  }
}

// The lowest code held long enough.
std::optional<tjoycapture::tcode> tjoycapture::candidate(double now) const {
  // held is ordered by device, then code, so the lowest qualifying code wins, not the one held
  // longest.
  for (const auto& [key, state] : held)
    if (now - state.since > holdseconds) return key;
  return std::nullopt;
}

void tjoycapture::take(const tcode& code) {
  held.clear();
  int id = devices[code.device].second;
  // Keyboard codes (id -1) leave the watch unchanged, so only a controller narrows which devices
  // are read.
  if (id >= 0) {
    watchedcontroller = id;
    watcheddevice = code.device;
  }
}

bool tjoycapture::released(const tcode& taken) {
  tjoybase& device = *devices[taken.device].first;
  device.poll();
  return !device.isdown(taken.code);
}
