#include "frontend/gfxloopvideo.h"

#include <stdexcept>

#include "base/settings.h"
#include "video/screenshots.h"

namespace {

// Where the frame-rate text goes, in output pixels.
constexpr int fpsx = 8, fpsy = 8;

}  // namespace

void tgfxloopvideo::attach(std::unique_ptr<tgfxoutpalwrapped> newsink) {
    out = std::move(newsink);
    if (out && out->output->fullscreen)
        fps = std::make_unique<tfpsfullscreen>();
    else
        fps.reset();
}

std::unique_ptr<tgfxoutpalwrapped> tgfxloopvideo::detach() {
    fps.reset();
    return std::move(out);
}

// The sink keeps the chain locked after a frame so that overlays can be
// drawn into it; unlocking the top of the chain is what makes the doubler
// and the blending stage do their work.
void tgfxloopvideo::unlockchain() {
    if (out && out->output->locked()) out->output->unlock();
}

void tgfxloopvideo::show() {
    if (!out) return;
    out->frameend();
    unlockchain();
    out->present();
}

void tgfxloopvideo::frameend() {
    if (!out) return;
    out->frameend();
    unlockchain();
}

bool tgfxloopvideo::vsyncactive() { return out && out->output->vsyncactive(); }

bool tgfxloopvideo::needsrepaint() { return out && out->output->needsrepaint(); }

int tgfxloopvideo::buffercount() { return out ? out->output->buffercount() : 1; }

void tgfxloopvideo::rereadborder() {
    tmachinemode mode = machinemode ? machinemode() : tmachinemode{};
    background = loadbackground(activesettings, mode.colour);
    chosen = chooseborder(activesettings, mode.sgb, sgbborder, background.get());
    if (borderchanged) borderchanged();
}

void tgfxloopvideo::paintborder() {
    if (out && chosen.picture)
        ::paintborder(*out, *chosen.picture, chosen.x, chosen.y, chosen.picture == sgbborder);
}

int tgfxloopvideo::savescreenshot() {
    if (!out) throw std::runtime_error("no picture output");
    return ::savescreenshot(*out);
}

// The text goes to every surface the output cycles through.
void tgfxloopvideo::showfps(const std::string& text) {
    if (fps) fps->settext(text, fpsx, fpsy, buffercount());
}

// Into the top of the chain, before the stages scale it: the text grows
// with the picture, a font pixel per picture pixel.
void tgfxloopvideo::drawfps() {
    if (!fps || !out || fps->framesleft() <= 0) return;
    tgfxwrap& o = *out->output;
    // Locked only when this frame was drawn; frameend unlocks it either way.
    if (!o.locked()) o.lock();
    if (!o.locked()) return;
    fps->draw({o.lockptr, o.lockpitch, o.surfacewidth, o.surfaceheight, o.bytesperpixel}, 1);
}

// The renderer has closed its frame by now, but the chain stays locked
// until frameend: the sink's frame is opened once more for the overlay's
// lines, so they are converted and placed like the renderer's, and
// frameend flushes the last one.
uint8_t* tgfxloopvideo::overlayline(int y) {
    if (!out || y < 0 || y >= out->height) return nullptr;
    if (!out->inframe) {
        // Nothing was drawn into the chain this frame.
        if (!out->output->locked()) return nullptr;
        out->framebegin();
    }
    return out->getline(y);
}
