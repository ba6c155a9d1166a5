/*
 * Keeps a registry of graphics back ends and picks one for the settings. choicefromsettings turns
 * the settings into a tgfxchoice. selectoutput walks the candidates (the requested name plus the
 * dib fallback, or every automatic back end by falling priority), configuring and initialising
 * each until one succeeds. It then wraps the result in the fake-full-screen and no-buffer proxies
 * and hands it the window; a full-screen pass that fails is repeated windowed. addstages later
 * puts the doubler and anti-flicker stages in front and drops any stage whose init throws.
 */
#include "video/gfxchooser.h"

#include <algorithm>
#include <charconv>

#include "base/settings.h"
#include "video/gfxwrapantiflicker.h"
#include "video/gfxwrapdoubler.h"
#include "video/gfxwrapnull.h"
#include "video/gfxwrapproxy.h"

namespace {

// Back ends below this are chosen only by name.
constexpr int lowestautomatic = -199;

// Built on first use, so registration during start-up never meets an unconstructed vector; the
// null output's priority of -200 keeps it out of automatic choice.
std::vector<toutputclass>& registry() {
    static std::vector<toutputclass> outputs = [] {
        std::vector<toutputclass> v;
        v.push_back({"null", -200, [] { return std::make_unique<tgfxwrapnull>(); }});
        return v;
    }();
    return outputs;
}

// ASCII-only lowercasing, so every name comparison here ignores case.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

const toutputclass* findoutput(const std::string& name) {
    for (const toutputclass& c : registry())
        if (lower(c.name) == lower(name)) return &c;
    return nullptr;
}

std::vector<const toutputclass*> candidates(const std::string& requested) {
    std::vector<const toutputclass*> list;
    // An empty request or "auto" in any case means automatic choice.
    if (!requested.empty() && lower(requested) != "auto") {
        // The one asked for, with the plain window output as the fallback.
        if (const toutputclass* c = findoutput(requested)) list.push_back(c);
        const toutputclass* dib = findoutput("dib");
        // dib is not listed twice when it was the one asked for.
        if (dib && lower(requested) != "dib") list.push_back(dib);
        return list;
    }
    for (const toutputclass& c : registry())
        if (c.priority >= lowestautomatic) list.push_back(&c);
    // stable_sort keeps registration order among back ends of equal priority.
    std::stable_sort(list.begin(), list.end(),
                     [](const toutputclass* a, const toutputclass* b) { return a->priority > b->priority; });
    return list;
}

int parsenumber(const std::string& text, int fallback) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing text, an empty string or an out-of-range value all give the fallback: "800x" yields
    // fallback, not 800.
    if (ec != std::errc() || end != text.data() + text.size()) return fallback;
    return v;
}

void configure(tgfxwrap& out, const tgfxchoice& c) {
    out.wantbpp = c.bpp;
    out.fullscreen = c.fullscreen;
    out.videomembackbuffer = c.videomembackbuffer;
    out.waitvblank = c.waitvblank;
    out.nosleep = c.nosleep;
    // Triple buffering means two back buffers, otherwise one.
    out.backbuffers = c.triplebuffer ? 2 : 1;
    out.refreshrate = c.refreshrate;
    out.forcent6 = c.forcent6;
    if (c.fullscreen)
        out.setscreensize(c.fswidth, c.fsheight);
    else
        out.setscreensize(c.width, c.height);
}

std::unique_ptr<tgfxwrap> tryoutput(const toutputclass& cls, const tgfxchoice& c) {
    std::unique_ptr<tgfxwrap> out = cls.create();
    // A back end that rejects the mode is skipped before any configuration or init.
    if (!out->canuse(c.fullscreen)) return nullptr;
    try {
        configure(*out, c);
        out->init();
    } catch (const std::exception&) {
        return nullptr;
    }
    return out;
}

std::unique_ptr<tgfxwrap> wrapchosen(std::unique_ptr<tgfxwrap> out, tgfxchoice& c) {
    if (c.fakefullscreen) {
        // Each proxy takes ownership of the output so far and is initialised in turn, so the
        // no-buffer proxy ends up outermost.
        out = std::make_unique<tgfxwrapfakefullscreen>(std::move(out));
        out->init();
    }
    if (c.nobuffer) {
        out = std::make_unique<tgfxwrapproxynobuffer>(std::move(out));
        out->init();
    }
    if (c.window) {
        c.window->show();
        // The window goes to the outermost wrapper; after a success c.window is empty.
        out->window = std::move(c.window);
    }
    return out;
}

}  // namespace

void registeroutput(std::function<std::unique_ptr<tgfxwrap>()> create) {
    // The sample exists only to learn the name and priority and is destroyed when the function
    // returns.
    std::unique_ptr<tgfxwrap> sample = create();
    std::string name = sample->name();
    int priority = sample->priority();
    std::vector<toutputclass>& outputs = registry();
    // Registering under an existing name, in any case, replaces the earlier entry.
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [&](const toutputclass& c) { return lower(c.name) == lower(name); }),
                  outputs.end());
    outputs.push_back({name, priority, std::move(create)});
}

const std::vector<toutputclass>& registeredoutputs() { return registry(); }

int bppfromsetting(int value) {
    static const int bits[] = {8, 16, 24, 32};
    // Example: 2 gives 16, 24 gives 24, while 5 to 7, 0 and negative values give 0.
    if (value >= 1 && value <= 4) return bits[value - 1];
    return value > 7 ? value : 0;
}

tgfxchoice choicefromsettings(const settingsblock& s, bool fullscreen, bool fakefullscreen) {
    tgfxchoice c;
    if (s.Doubler != 0) c.width = 320, c.height = 288;
    c.fswidth = parsenumber(s.DDrawFSWidth, 640);
    c.fsheight = parsenumber(s.DDrawFSHeight, 480);
    // An empty or unparsable DDrawFSHz means any rate.
    c.refreshrate = s.DDrawFSHz.empty() ? 0 : parsenumber(s.DDrawFSHz, 0);
    c.fullscreen = fullscreen;
    c.fakefullscreen = fakefullscreen;
    c.bpp = bppfromsetting(s.bpp);
    c.videomembackbuffer = s.DDrawBB != 0;
    c.waitvblank = s.VSync != vsyncoff;
    c.nosleep = !s.Sleep;
    c.triplebuffer = s.TripleBuffer;
    c.forcent6 = s.DDrawForceNT6;
    c.requested = s.GfxOut;
    return c;
}

std::unique_ptr<tgfxwrap> selectoutput(tgfxchoice& c) {
    if (!c.window && c.createwindow) c.window = c.createwindow();
    // Fake full screen runs as a window, so real full screen is never attempted.
    if (c.fakefullscreen) c.fullscreen = false;
    for (;;) {
        for (const toutputclass* cls : candidates(c.requested))
            if (std::unique_ptr<tgfxwrap> out = tryoutput(*cls, c)) return wrapchosen(std::move(out), c);
        // Every candidate failed at full screen: the outer loop tries once more windowed, then
        // gives up.
        if (!c.fullscreen) return nullptr;
        c.fullscreen = false;
    }
}

std::unique_ptr<tgfxwrap> addstages(std::unique_ptr<tgfxwrap> output, int doubler, bool blend) {
    if (doubler != 0) {
        auto stage = std::make_unique<tgfxwrapdoubler>(doubler, std::move(output));
        try {
            stage->init();
            output = std::move(stage);
        } catch (const std::exception&) {
            // The doubler is left out and the output it wrapped carries on as the chain.
            output = stage->release();
        }
    }
    if (blend) {
        auto stage = std::make_unique<tgfxwrapantiflicker>(std::move(output));
        try {
            stage->init();
            output = std::move(stage);
        } catch (const std::exception&) {
            output = stage->release();
        }
    }
    return output;
}
