// A state saved at any frame and loaded into a fresh machine must run on
// exactly as the machine that never stopped: same pictures, same sound
// samples, and the same registers, memories, sound unit and cartridge,
// compared as the states both machines would save after every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/random.h"
#include "staterig.h"
#include "stateprograms.h"

namespace {

struct tdeterminismcase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
  int systemmode;
  // The moment worth saving at: the first frame end where this holds.
  std::function<bool(const tgb&)> when;
  const char* moment;
};

// The free games beside the source tree (RUX_GAMES names another folder);
// a work tree sits one folder deeper than the main checkout.
std::vector<uint8_t> game(const char* file) {
  std::vector<std::string> folders = {std::string(RUX_SOURCE_DIR) + "/../shared/games",
                                      std::string(RUX_SOURCE_DIR) + "/../../shared/games"};
  if (const char* chosen = std::getenv("RUX_GAMES")) folders.insert(folders.begin(), chosen);
  for (const std::string& folder : folders)
    if (fileexists(folder + "/" + file)) return readfile(folder + "/" + file, 8 << 20);
  return {};
}

bool always(const tgb&) { return true; }

// The names of the chunks in which two state images differ.
std::string differentchunks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<tloadstate> left = splitchunks(a.data(), a.size());
  std::vector<tloadstate> right = splitchunks(b.data(), b.size());
  std::string names;
  for (size_t i = 0; i < std::max(left.size(), right.size()); i++) {
    if (i >= left.size() || i >= right.size() || left[i].name != right[i].name) {
      names += " (chunk order differs)";
      break;
    }
    if (left[i].size != right[i].size || std::memcmp(left[i].data, right[i].data, left[i].size) != 0)
      names += " " + left[i].name;
  }
  return names;
}

const tdeterminismcase cases[] = {
    {"DmgGame", [] { return game("tobu.gb"); }, 0, always, "any frame"},
    {"GbcGameInDoubleSpeed", [] { return game("ucity.gbc"); }, 3,
     [](const tgb& m) { return m.doublespeed; }, "double speed"},
    {"Mbc3Clock", mbc3clockprogram, 0, [](const tgb& m) { return m.cpu.clkopc == 0; },
     "a running clock"},
    {"SplitInstruction", lypollprogram, 0, [](const tgb& m) { return m.cpu.clkopc != 0; },
     "an instruction split at its memory access"},
    {"Halt", haltprogram, 0, [](const tgb& m) { return m.cpu.HALT; }, "HALT"},
    {"OamDma", oamdmaprogram, 0, [](const tgb& m) { return m.cpu.PC >= 0xFF80; },
     "the wait in HRAM during OAM DMA"},
    {"OamDmaUnderWay", oamdmaswapprogram, 0, [](const tgb& m) { return m.dmaactive && m.dmacopied < 160; },
     "OAM DMA with bytes still to copy"},
    {"TimaOverflow", timaoverflowprogram, 0,
     [](const tgb& m) {
       return m.cpu.PC == timawriteat && m.cpu.clkopc == 0 && m.timaoverflowat >= 0 &&
              ((m.clockunits() - m.timaoverflowat) & 0x7FFFFFFF) < m.mcycleunits;
     },
     "a write to TIMA coming in the reload cycle of an overflow"},
    {"HblankDma", hdmaprogram, 3, [](const tgb& m) { return m.HDMA5 >= 0; },
     "an HBlank DMA under way"},
};

class Determinism : public ::testing::TestWithParam<tdeterminismcase> {
 protected:
  void SetUp() override {
    saved = activesettings;
    setdefaults(activesettings);
    randomseed(7);
  }
  void TearDown() override { activesettings = saved; }
  settingsblock saved;
};

TEST_P(Determinism, LoadedStateRunsOnLikeTheMachineThatSavedIt) {
  const tdeterminismcase& c = GetParam();
  std::vector<uint8_t> image = c.image();
  if (image.empty()) GTEST_SKIP() << "game not found";
  activesettings.SystemMode = c.systemmode;

  tstaterig original(image, "/roms/program.gb");
  original.recordsound();
  int frame = 0;
  do {
    original.runframes(1);
  } while (!c.when(original.machine) && ++frame < 600);
  ASSERT_LT(frame, 600) << "never reached " << c.moment;
  std::vector<uint8_t> state = original.states.saveimage();

  original.sound->pages.clear();  // what follows the moment of saving

  tstaterig resumed(image, "/roms/program.gb");
  resumed.recordsound();
  std::string text;
  ASSERT_EQ(resumed.states.loadimage(state.data(), state.size(), false, text, false), stateloaded)
      << text;

  for (int i = 0; i < 90; i++) {
    original.runframes(1);
    resumed.runframes(1);
    std::vector<uint8_t> expected = original.states.saveimage();
    std::vector<uint8_t> actual = resumed.states.saveimage();
    ASSERT_TRUE(actual == expected) << "frame " << i << ":" << differentchunks(actual, expected);
    ASSERT_FALSE(original.sound->pages.empty());
    ASSERT_TRUE(resumed.sound->pages == original.sound->pages) << "sound of frame " << i;
    original.sound->pages.clear();
    resumed.sound->pages.clear();
    ASSERT_EQ(resumed.video.hasframe(), original.video.hasframe());
    if (original.video.hasframe()) {
      ASSERT_TRUE(resumed.video.lastframe().data == original.video.lastframe().data) << "picture of frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SaveStates, Determinism, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
