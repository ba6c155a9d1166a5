#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "video/bitmap.h"
#include "video/gfxwrap.h"

// Where pictures are drawn as lines of 8-bit palette indices. `pal` holds
// the colour of every index: red in bits 0-7, green 8-15, blue 16-23.
class tgfxoutpal {
public:
    virtual ~tgfxoutpal() = default;

    virtual void copytobitmap(tbitmap& bitmap);
    virtual void palchanged(int first, int count);
    virtual bool capabilityquery();  // unused by the emulator
    virtual void initformat();
    virtual int inputbits();
    virtual void setscreensize(int width, int height);
    virtual void framebegin();
    virtual void frameend();
    virtual void present();
    // The buffer for line y (width bytes), or nullptr when the line cannot
    // be drawn.
    virtual uint8_t* getline(int y);
    virtual void flushline();

    int32_t width = 0, height = 0;
    uint32_t pal[256] = {};
    bool inframe = false;
};

// The sink in front of a graphics output: converts each finished line into
// the output's pixel format through a converted copy of the palette.
class tgfxoutpalwrapped : public tgfxoutpal {
public:
    explicit tgfxoutpalwrapped(std::unique_ptr<tgfxwrap> out);
    ~tgfxoutpalwrapped() override;

    void copytobitmap(tbitmap& bitmap) override;
    void palchanged(int first, int count) override;
    bool capabilityquery() override;
    void initformat() override;
    int inputbits() override;
    void setscreensize(int width, int height) override;
    void framebegin() override;
    void frameend() override;
    void present() override;
    uint8_t* getline(int y) override;
    void flushline() override;

    int outbits = 0;
    int lineindex = -1;
    std::unique_ptr<tgfxwrap> output;
    int offsetx = 0, offsety = 0;
    uint8_t* frameorigin = nullptr;
    std::vector<uint8_t> scanlinebuf;
    uint32_t convpal[256] = {};
    bool fast32 = false;
    bool fast565 = false;
    bool direct8 = false;
    bool paldirty = false;
    bool keeplocked = false;

private:
    // Each line's indices as last converted into a surface and the
    // palette's generation then (0: none), so that an output holding its
    // last frame is spared the lines that did not change. One record per
    // surface for the last few an output cycled through.
    struct tsurfacelines {
        const uint8_t* origin = nullptr;
        ptrdiff_t pitch = 0;
        uint64_t used = 0;  // frame count when last drawn into
        std::vector<uint8_t> converted;
        std::vector<uint32_t> convertedpal;
    };
    tsurfacelines surfaces[3];
    tsurfacelines* lines = nullptr;     // the open frame's surface
    tsurfacelines* finished = nullptr;  // the last finished frame's
    // The last finished frame's, when the output keeps it whole in another
    // surface while this one is drawn.
    const tsurfacelines* previous = nullptr;
    uint64_t framesbegun = 0;
    uint32_t palgeneration = 1;
    bool reuselines = false;

    bool unchangedline(int y, const uint8_t* indices);
    tsurfacelines& surfacelines(const uint8_t* origin, ptrdiff_t pitch);
    const uint8_t* finishedline(int y) const;
    void readformat();
    void copyrows(tbitmap& bitmap);
};
