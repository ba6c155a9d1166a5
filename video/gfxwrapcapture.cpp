#include "video/gfxwrapcapture.h"

#include <cstring>

std::string tgfxwrapcapture::name() const { return "capture"; }

void tgfxwrapcapture::unlock() {
    if (locked() && bpp == 32) {
        if (lastframe.width() != surfacewidth || lastframe.height() != surfaceheight)
            lastframe.resize(surfacewidth, surfaceheight, 32);
        for (int y = 0; y < surfaceheight; ++y) std::memcpy(lastframe.row(y), lockedrow(y), lastframe.pitch());
        ++framecount;
    }
    tgfxwrapnull::unlock();
}

void tgfxwrapcapture::present() {
    if (framecount == 0) return;
    shownframe = lastframe;
    ++presentcount;
}
