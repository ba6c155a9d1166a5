#pragma once
#include "video/gfxwrap.h"

// An output that shows nothing: a software surface the picture is drawn
// into and then dropped. Chosen only when asked for by name ("null").
class tgfxwrapnull : public tgfxwrap {
public:
    int priority() const override;
    bool canuse(bool fullscreen) const override;
    std::string name() const override;
    void init() override;
    void setpal(const uint32_t* colors) override;
    void setscreensize(int width, int height) override;

    // The device palette last set (8 bits per pixel only), in the output
    // palette's layout, and how often it was set.
    uint32_t devicepal[256] = {};
    int setpalcount = 0;
};
