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
#include "tests/sound/captureoutput.h"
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

  // Sends the sound to `sound`, one sample per page, so that the samples
  // made after any moment can be told from those made before.
  void recordsound() {
    auto output = std::make_unique<tcaptureoutput>();
    output->samplerate = 44100;
    output->channels = 2;
    output->bytespersample = 2;
    output->setpagesize(1);
    sound = output.get();
    apu.attachoutput(std::move(output));
    apu.startoutput();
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
  tcaptureoutput* sound = nullptr;
};
