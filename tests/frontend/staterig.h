#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "cart/romload.h"
#include "core/gb.h"
#include "frontend/savestate.h"
#include "sound/gbsoundrux.h"
#include "video/videocapture.h"

// A machine with a real renderer, APU and its save states, running one
// ROM image: what the desktop program and the headless runner put together.
class tstaterig {
 public:
  tstaterig(const std::vector<uint8_t>& image, const std::string& rompath) {
    machine.attachdraw(&video.renderer());
    machine.sound = &apu;
    std::string warnings;
    machine.attachcart(cartfromimage(image, warnings));
    machine.reset();
    states.setrom(rompath);
  }

  void runframes(int n) {
    for (int i = 0; i < n; i++) {
      machine.runframe();
      apu.clearunderrun();
    }
  }

  tvideocapture video;
  tgbsoundrux apu;
  tgb machine;
  tsavestate states{machine};
};
