#pragma once
#include <cstdint>
#include <vector>

#include "cart/cart.h"

class tgb;

// The machine's own chunks of a state file: the registers, memories and
// timing counters of tgb, each chunk named after its field.

// Writes them in file order.
void savemachinechunks(tgb& machine, const tblockwriter& block, const tintwriter& integer);

// Takes the machine's chunks of one state back. Chunks of other owners and
// unknown names are passed over.
class tmachineloader {
 public:
  explicit tmachineloader(tgb& machine);  // prepares the machine for loading
  void apply(const tchunk& chunk);
  // Recomputes what the chunks leave derived, puts back the exact timing
  // the state recorded, and checks that the result is a machine that can
  // run; throws std::runtime_error when the state holds impossible values.
  void finish(const std::vector<tchunk>& chunks);

  tgb& machine;
  int32_t pc = -1;  // the "PC" chunk, applied when loading finishes
};

// Tells the renderer the machine's modes after a load. Building its colour
// tables anew is slow, so when the modes are the ones it has, it only
// forgets its caches of VRAM and palettes.
void renderafterload(tgb& machine);
