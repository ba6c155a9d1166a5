#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"

// Where a ROM's battery, clock, quick-state and cheat files live, without
// extension: beside the ROM, or in the SaveRamDir folder when that is set.
// Relative results are made absolute like every other configured path.
std::string batteryfilebase(const std::string& rompath);

// How a battery file of `filesize` bytes is divided between cartridge RAM
// and the trailing block (the clock) for a cartridge with `ramsize` bytes.
struct tbatterysplit {
    int32_t ram = 0;
    int32_t extra = 0;
};
tbatterysplit splitbatteryfile(int64_t filesize, int32_t ramsize);
