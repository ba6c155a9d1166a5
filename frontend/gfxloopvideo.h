#pragma once
#include <functional>
#include <memory>

#include "frontend/fpsfullscreen.h"
#include "frontend/loopvideo.h"
#include "video/border.h"
#include "video/gfxoutpal.h"

// The picture chain of the desktop program as the main loop drives it: the
// pixel sink with its stages and back end (the window builds and replaces
// it), the border or background picture chosen for the machine's mode, and
// the frame-rate text of a full-screen output.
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
    // The Super Game Boy's border picture, shown in SGB mode.
    const tbitmap* sgbborder = nullptr;

    // A full-screen chain (one whose top reports `fullscreen`) gets the
    // frame-rate overlay, as there is no caption to show the rate in.
    void attach(std::unique_ptr<tgfxoutpalwrapped> newsink);
    std::unique_ptr<tgfxoutpalwrapped> detach();
    tgfxoutpalwrapped* sink() const { return out.get(); }
    const tborderchoice& border() const { return chosen; }
    const tfpsfullscreen* fpsoverlay() const { return fps.get(); }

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
    void showfps(const std::string& text) override;
    void drawfps() override;
    uint8_t* overlayline(int y) override;

private:
    void unlockchain();

    std::unique_ptr<tgfxoutpalwrapped> out;
    std::unique_ptr<tbitmap> background;
    tborderchoice chosen;
    std::unique_ptr<tfpsfullscreen> fps;
};
