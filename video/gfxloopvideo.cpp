#include "video/gfxloopvideo.h"

#include <stdexcept>

#include "frontend/settings.h"
#include "video/screenshots.h"

void tgfxloopvideo::attach(std::unique_ptr<tgfxoutpalwrapped> newsink) { out = std::move(newsink); }

std::unique_ptr<tgfxoutpalwrapped> tgfxloopvideo::detach() { return std::move(out); }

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
    // There is no SGB border picture until the Super Game Boy draws one.
    chosen = chooseborder(activesettings, mode.sgb, nullptr, background.get());
    if (borderchanged) borderchanged();
}

void tgfxloopvideo::paintborder() {
    if (out && chosen.picture) ::paintborder(*out, *chosen.picture, chosen.x, chosen.y, false);
}

int tgfxloopvideo::savescreenshot() {
    if (!out) throw std::runtime_error("no picture output");
    return ::savescreenshot(*out);
}
