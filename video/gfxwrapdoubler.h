#pragma once
#include <vector>

#include "video/gfxwrapproxy.h"

// Shows the picture at twice its size: each pixel doubled across, each row
// followed by a copy (mode 1), a black scanline (mode 2) or a copy at half
// brightness (mode 3). The stage's own surface is half the inner output's.
class tgfxwrapdoubler : public tgfxwrapproxy {
public:
    enum { blocky = 1, scanlines = 2, halfscanlines = 3 };

    explicit tgfxwrapdoubler(int mode, std::unique_ptr<tgfxwrap> inner = {});

    int buffercount() override;
    std::string name() const override;
    void init() override;
    void setscreensize(int width, int height) override;
    void lock() override;
    void unlock() override;
    void sync() override;

    int mode;

private:
    void writerows(int y);

    // Frames left in which scanlines must still be painted black: after a
    // repaint every buffer of the inner output needs them once.
    int blackframes = 0;
    std::vector<uint8_t> rowbuf;
};
