#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "video/gfxwrap.h"

struct settingsblock;

// A graphics output class as the chooser knows it.
struct toutputclass {
    std::string name;
    int priority = 0;
    std::function<std::unique_ptr<tgfxwrap>()> create;
};

// Back ends add themselves at start-up; the null output is always there.
// The factory is called once here to learn the name and priority, so a
// back end's constructor must not acquire anything.
void registeroutput(std::function<std::unique_ptr<tgfxwrap>()> create);
const std::vector<toutputclass>& registeredoutputs();

// What the chooser needs to know, assembled from the settings by the caller.
struct tgfxchoice {
    int width = 160, height = 144;  // the output size (320 x 288 doubled)
    int fswidth = 640, fsheight = 480;
    int refreshrate = 0;  // full-screen refresh rate, 0 = any
    bool fullscreen = false;
    bool fakefullscreen = false;
    int bpp = 0;  // 0 = any
    bool videomembackbuffer = false;
    bool waitvblank = false;
    bool nosleep = false;
    bool triplebuffer = false;
    bool forcent6 = false;
    bool nobuffer = false;  // wrap the result in a tgfxwrapproxynobuffer
    std::string requested = "auto";
    // The window to show the output in; created through createwindow when
    // missing. Moved into the chosen output.
    std::unique_ptr<tgfxwindow> window;
    std::function<std::unique_ptr<tgfxwindow>()> createwindow;
};

// The bpp setting: 1-4 are 8, 16, 24 and 32 bits, values above 7 are bits,
// anything else means any depth (0).
int bppfromsetting(int value);
// Sizes, depth and flags from the settings. waitvblank says only whether
// the VSync setting wants it at all; the caller refines it by display rate.
tgfxchoice choicefromsettings(const settingsblock& s, bool fullscreen, bool fakefullscreen);

// Tries the candidates in order and returns the first output whose init
// succeeds, or nothing.
std::unique_ptr<tgfxwrap> selectoutput(tgfxchoice& choice);

// Puts the doubler (mode 1-3, 0 = none) and the anti-flicker stage in front
// of an initialised output. A stage that cannot start is left out.
std::unique_ptr<tgfxwrap> addstages(std::unique_ptr<tgfxwrap> output, int doubler, bool blend);
