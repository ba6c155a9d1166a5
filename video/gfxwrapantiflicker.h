#pragma once
#include <vector>

#include "video/gfxwrapproxy.h"

// Shows every frame blended with the one before, so that objects a game
// flickers on alternate frames appear half transparent instead.
class tgfxwrapantiflicker : public tgfxwrapproxy {
public:
    using tgfxwrapproxy::tgfxwrapproxy;

    int buffercount() override;
    std::string name() const override;
    void init() override;
    void setscreensize(int width, int height) override;
    void lock() override;
    void unlock() override;
    void sync() override;

private:
    void allocate();

    std::vector<uint8_t> frames[2];
    int current = 0;
    int pitch = 0;
    bool first = true;
};
