#include "video/videosettings.h"

#include <charconv>

#include "base/settings.h"
#include "video/gbdrawrux.h"
#include "video/gfxoutpal.h"

void setfixedcolors(tgfxoutpal& sink) {
    static const uint32_t markers[7] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    sink.pal[0] = 0;
    sink.palchanged(0, 1);
    for (int i = 0; i < 7; ++i) sink.pal[249 + i] = markers[i];
    sink.palchanged(249, 7);
}

uint32_t parsereflectorcolor(const std::string& text, uint32_t fallback) {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return fallback;
    return v & 0xFFFFFF;
}

void applycolorsettings(tgbdrawrux& renderer, const settingsblock& s) {
    for (int i = 0; i < 16; ++i) renderer.dmgcolors[i] = s.colors[i] & 0xFFFFFF;
    renderer.reflectorcolor = parsereflectorcolor(s.ReflectorColor, renderer.dmgcolors[0]);
    renderer.colors->gamma = s.Gamma;
    if (renderer.gfxout) setfixedcolors(*renderer.gfxout);
}
