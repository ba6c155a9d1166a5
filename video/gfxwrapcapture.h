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
    // What a display would show: the last frame finished before it.
    void present() override;

    tbitmap lastframe;         // 32 bits, 0x00RRGGBB; empty before the first frame
    uint64_t framecount = 0;   // frames finished so far
    tbitmap shownframe;        // the frame last presented
    uint64_t presentcount = 0;
};
