#pragma once
#include <cstdint>

#include "video/bitmap.h"
#include "video/gfxwrapnull.h"

// A 32-bit software output that keeps a copy of every finished frame: what
// the headless runner shows instead of a window.
class tgfxwrapcapture : public tgfxwrapnull {
public:
    std::string name() const override;
    void unlock() override;

    tbitmap lastframe;         // 32 bits, 0x00RRGGBB; empty before the first frame
    uint64_t framecount = 0;   // frames finished so far
};
