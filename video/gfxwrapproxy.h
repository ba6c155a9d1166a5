#pragma once
#include <memory>

#include "video/gfxwrap.h"

// A stage in front of another output (`orig`, owned). It mirrors the inner
// output's surface, format and lock so that it can stand in for it.
class tgfxwrapproxy : public tgfxwrap {
public:
    tgfxwrapproxy() = default;
    explicit tgfxwrapproxy(std::unique_ptr<tgfxwrap> inner) : orig(std::move(inner)) {}

    int buffercount() override;
    bool vsyncactive() override;
    int priority() const override;
    bool canuse(bool fullscreen) const override;
    std::string name() const override;
    std::string description() const override;
    void init() override;
    void setpal(const uint32_t* colors) override;
    void setscreensize(int width, int height) override;
    void lock() override;
    void unlock() override;
    void present() override;

    // Copies size, lock, format and fullscreen from the inner output.
    virtual void sync();
    // Hands the inner output back, e.g. when this stage cannot start and the
    // chain is to run without it.
    std::unique_ptr<tgfxwrap> release();

    std::unique_ptr<tgfxwrap> orig;

protected:
    void syncformat();
    void synclock();
};

// A proxy that also passes the inner output's repaint requests on.
class tgfxwrapproxynobuffer : public tgfxwrapproxy {
public:
    using tgfxwrapproxy::tgfxwrapproxy;
    bool needsrepaint() override;
    std::string name() const override;
};

// A borderless window that the rest of the program treats as full screen.
class tgfxwrapfakefullscreen : public tgfxwrapproxynobuffer {
public:
    using tgfxwrapproxynobuffer::tgfxwrapproxynobuffer;
    bool canuse(bool fullscreen) const override;
    std::string name() const override;
    void sync() override;
};
