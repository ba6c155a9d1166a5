#pragma once
#include <cstdint>

#include "video/bitmap.h"
#include "video/gfxwrapnull.h"

// A 32-bit software output that keeps every finished frame: what the
// headless runner shows instead of a window.
class tgfxwrapcapture : public tgfxwrapnull {
public:
    std::string name() const override;
    // The surface handed out is one of the frames kept, neither the last
    // finished nor the one shown, so both stay whole while it is drawn.
    void lock() override;
    void unlock() override;
    // What a display would show: the last frame finished before it.
    void present() override;
    void init() override;
    void setscreensize(int width, int height) override;
    // Each frame is its own and only the sink draws into it: true once a
    // frame was finished in the one locked (or, unlocked, the next to be).
    bool holdslastframe() const override;
    // The last finished frame is never the one drawn into.
    bool keepsfinishedframes() const override;

    // 32 bits, 0x00RRGGBB; empty before the first frame.
    const tbitmap& lastframe() const { return frames[last]; }
    // The frame last presented.
    const tbitmap& shownframe() const { return frames[shown]; }

    uint64_t framecount = 0;   // frames finished so far
    uint64_t presentcount = 0;

private:
    tbitmap frames[3];
    bool holding[3] = {};  // a frame was finished into frames[i] since it was last sized
    int last = 0;
    int shown = 0;
    int drawing = -1;      // the frame the locked surface is, if any

    // The frame the next lock hands out.
    int nextframe() const;
};
