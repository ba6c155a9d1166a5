#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A window a graphics output shows its picture in. The desktop program
// derives its own; the software stages and the null output never need one.
class tgfxwindow {
public:
    virtual ~tgfxwindow() = default;
    virtual void show() {}
};

// A graphics output: a surface of some pixel format that is locked for
// writing, unlocked and presented once per frame. Back ends, software stages
// (proxies) and the null output all derive from it.
class tgfxwrap {
public:
    tgfxwrap() = default;
    tgfxwrap(const tgfxwrap&) = delete;
    tgfxwrap& operator=(const tgfxwrap&) = delete;
    virtual ~tgfxwrap() = default;

    virtual bool needsrepaint();
    // How many surfaces the output cycles through: a change must be drawn
    // this many times to reach every one of them.
    virtual int buffercount();
    virtual bool vsyncactive();
    virtual bool hardwaresurface();  // capability query, unused by the emulator
    virtual int priority() const;
    virtual bool canuse(bool fullscreen) const;
    virtual bool capability(bool flag);  // capability query, unused by the emulator
    virtual std::string name() const = 0;
    virtual std::string description() const;
    virtual void init();
    virtual void setpal(const uint32_t* colors);
    virtual void setscreensize(int width, int height) = 0;
    virtual void lock();
    virtual void unlock();
    virtual void present();
    virtual bool presentcapability();  // capability query, unused by the emulator
    // True when the locked surface still holds, untouched, the frame drawn
    // into it last: the sink then leaves unchanged lines as they are.
    virtual bool holdslastframe() const;
    // True when the surface of the last finished frame stays whole and
    // readable while the next frame is drawn into another one.
    virtual bool keepsfinishedframes() const;

    bool locked() const { return lockptr != nullptr; }
    uint8_t* lockedrow(int y) const { return lockptr + static_cast<ptrdiff_t>(y) * lockpitch; }
    // Channel fields for a bits-per-pixel value; unsupported values leave
    // bytesperpixel 0.
    void setlayout(int bits);
    // A software surface of surfacewidth x surfaceheight at bpp.
    void fakeinitialise();

    uint8_t* softbuffer = nullptr;
    size_t softsize = 0;
    int softpitch = 0;
    uint8_t* lockptr = nullptr;
    ptrdiff_t lockpitch = 0;
    size_t locksize = 0;
    int bpp = 0;
    int bytesperpixel = 0;
    int redshift = 0, greenshift = 0, blueshift = 0;
    int redbits = 0, greenbits = 0, bluebits = 0;
    bool initialised = false;
    bool repaint = false;
    int surfacewidth = 0, surfaceheight = 0;
    int wantbpp = 0;
    bool fullscreen = false;
    // Set by the chooser; back ends use what applies to them.
    bool videomembackbuffer = false;
    bool waitvblank = false;
    bool nosleep = false;
    int backbuffers = 1;
    int refreshrate = 0;
    bool forcent6 = false;
    std::function<void()> formatchanged;
    std::unique_ptr<tgfxwindow> window;
    bool sysmemsurface = false;

protected:
    std::vector<uint8_t> softstore;
};

// A mask as the device reports it -> (shift, width).
void masklayout(uint32_t mask, int& shift, int& bits);
