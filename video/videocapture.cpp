#include "video/videocapture.h"

#include <stdexcept>

#include "base/settings.h"
#include "video/gfxwrapcapture.h"
#include "video/imagefile.h"
#include "video/videosettings.h"

tvideocapture::tvideocapture() : tvideocapture(activesettings) {}

tvideocapture::tvideocapture(const settingsblock& s) {
    auto surface = std::make_unique<tgfxwrapcapture>();
    capture = surface.get();
    surface->setscreensize(tgbdrawrux::columns, tgbdrawrux::lines);
    surface->init();
    out = std::make_unique<tgfxoutpalwrapped>(std::move(surface));
    out->setscreensize(tgbdrawrux::columns, tgbdrawrux::lines);
    out->initformat();
    // Every frame is handed over when it ends: nothing draws overlays here.
    out->keeplocked = false;
    own = std::make_unique<tgbdrawrux>();
    hook(*own, s);
}

tvideocapture::~tvideocapture() = default;

void tvideocapture::hook(tgbdrawrux& r, const settingsblock& s) {
    draw = &r;
    r.gfxout = out.get();
    applycolorsettings(r, s);
}

void tvideocapture::use(tgbdrawrux& other, const settingsblock& s) { hook(other, s); }

bool tvideocapture::hasframe() const { return capture->framecount > 0; }
const tbitmap& tvideocapture::lastframe() const {
    return capture->presentcount > 0 ? capture->shownframe() : capture->lastframe();
}
uint64_t tvideocapture::framecount() const { return capture->framecount; }

void tvideocapture::save(const std::string& path) const {
    if (!hasframe()) throw std::runtime_error("no picture");
    savepicture(lastframe(), path);
}
