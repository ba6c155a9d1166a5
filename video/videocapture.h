#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "video/bitmap.h"
#include "video/gbdrawrux.h"
#include "video/gfxoutpal.h"

struct settingsblock;
class tgfxwrapcapture;

// Picture output without a window, for the headless runner: a renderer
// drawing through a pixel sink into a 160 x 144, 32-bit surface of which
// every finished frame is kept.
//
//   tvideocapture video;                 // colours from activesettings
//   machine.attachdraw(&video.renderer());
//   ... reset and run the machine ...
//   video.save("shot.png");              // or .bmp
class tvideocapture {
public:
    explicit tvideocapture(const settingsblock& s);
    tvideocapture();  // with activesettings
    ~tvideocapture();

    // The renderer to give the machine; ours unless use() named another.
    tgbdrawrux& renderer() { return *draw; }
    // Draw with another renderer (a variant such as the SGB one) instead;
    // it gets the sink and the colour settings.
    void use(tgbdrawrux& other, const settingsblock& s);
    tgfxoutpalwrapped& sink() { return *out; }

    bool hasframe() const;
    // The last complete frame: 160 x 144, 32 bits, 0x00RRGGBB. Once frames
    // are presented, the one presented last (a frozen SGB screen is not).
    const tbitmap& lastframe() const;
    uint64_t framecount() const;
    // Writes the last frame as PNG or BMP by the file name's extension.
    // Throws "no picture" before the first frame, and the errors of
    // savepicture (imagefile.h), which writes any tbitmap the same way.
    void save(const std::string& path) const;

private:
    void hook(tgbdrawrux& r, const settingsblock& s);

    std::unique_ptr<tgfxoutpalwrapped> out;
    tgfxwrapcapture* capture = nullptr;  // owned by out
    std::unique_ptr<tgbdrawrux> own;
    tgbdrawrux* draw = nullptr;
};
