// libFuzzer harness for the save-state reader: any bytes, as a state file
// for a running MBC5 game with RAM. A state that does not load must leave
// the machine exactly as it was. With RUX_FUZZ_FRAMES=N a state that loads
// must also leave a machine that runs N frames, sound included (slower, so
// not the default).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/random.h"
#include "base/settings.h"
#include "cart/romload.h"
#include "core/gb.h"
#include "frontend/savestate.h"
#include "sound/gbsoundrux.h"
#include "tests/fuzz/fuzzentry.h"

namespace {

// A state without its memory blocks (work RAM, VRAM, cartridge RAM and the
// like) loads as well and is a thirtieth of the size: the fuzzer runs
// several times faster on it and reaches further.
std::vector<uint8_t> withoutmemories(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out;
  for (const tloadstate& c : splitchunks(image.data(), image.size())) {
    if (c.size > 200) continue;
    out.insert(out.end(), c.name.begin(), c.name.end());
    out.push_back(0);
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(uint32_t(c.size) >> (8 * i)));
    out.insert(out.end(), c.data, c.data + c.size);
  }
  return out;
}

struct trig {
  tgbsoundrux apu;
  tgb machine;
  tsavestate states{machine};
  std::vector<uint8_t> baseline;

  trig() {
    setdefaults(activesettings);
    randomseed(1);
    machine.sound = &apu;
    // An output that takes the samples, so the frames after a load
    // synthesise from whatever the state put in the sound unit.
    apu.attachoutput(std::make_unique<Tsoundoutput>());
    apu.startoutput();
    std::string warnings;
    machine.attachcart(cartfromimage(fuzzrom(), warnings));
    machine.reset();
    states.setrom("fuzz.gbc");
    machine.runframe();
    baseline = states.saveimage();
    // RUX_FUZZ_SEED=FILE writes this state, the natural first corpus entry.
    if (const char* seed = std::getenv("RUX_FUZZ_SEED")) writefileatomic(seed, withoutmemories(baseline));
  }
};

}  // namespace

int fuzzsavestate(const uint8_t* data, size_t size) {
  static trig rig;
  std::string text;
  bool loaded = false;
  try {
    loaded = rig.states.loadimage(data, size, true, text, false) == stateloaded;
  } catch (const std::runtime_error&) {
    if (rig.states.saveimage() != rig.baseline) std::abort();  // a half-loaded machine
  }
  if (loaded) {
    static const int frames = std::getenv("RUX_FUZZ_FRAMES") ? std::atoi(std::getenv("RUX_FUZZ_FRAMES")) : 0;
    for (int i = 0; i < frames; i++) {
      rig.machine.runframe();
      rig.apu.clearunderrun();
    }
    std::string ignored;
    rig.states.loadimage(rig.baseline.data(), rig.baseline.size(), true, ignored, true);
  }
  return 0;
}

RUX_FUZZ_ENTRY(fuzzsavestate)
