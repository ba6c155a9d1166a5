#pragma once
#include <functional>
#include <memory>

#include "frontend/loopvideo.h"
#include "video/border.h"
#include "video/gfxoutpal.h"

// The picture chain of the desktop program as the main loop drives it: the
// pixel sink with its stages and back end (the window builds and replaces
// it), and the border or background picture chosen for the machine's mode.
class tgfxloopvideo : public tloopvideo {
public:
    struct tmachinemode {
        bool colour = false;
        bool sgb = false;
    };

    // The machine's mode when the border is chosen (colour pictures come
    // from BackgroundGBC).
    std::function<tmachinemode()> machinemode;
    // The border choice changed: the window lays itself out again.
    std::function<void()> borderchanged;

    void attach(std::unique_ptr<tgfxoutpalwrapped> newsink);
    std::unique_ptr<tgfxoutpalwrapped> detach();
    tgfxoutpalwrapped* sink() const { return out.get(); }
    const tborderchoice& border() const { return chosen; }

    // Shows a picture drawn outside the frame loop (the LCD-off picture, a
    // restored one): unlocks the chain so the stages run, then presents.
    void show();

    void frameend() override;
    bool vsyncactive() override;
    bool needsrepaint() override;
    int buffercount() override;
    void rereadborder() override;
    void paintborder() override;
    int savescreenshot() override;

private:
    void unlockchain();

    std::unique_ptr<tgfxoutpalwrapped> out;
    std::unique_ptr<tbitmap> background;
    tborderchoice chosen;
};
