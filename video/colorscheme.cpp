#include "video/colorscheme.h"

#include <charconv>

namespace {

// Written as RGB, stored red-low.
constexpr uint32_t rgb(uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }

constexpr size_t colortext = 7;  // six digits and "."
constexpr size_t maxnamelength = 500;

bool ishex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool parsecolor(const std::string& text, size_t at, uint32_t& out) {
    if (text.size() < at + colortext || text[at + 6] != '.') return false;
    for (size_t i = at; i < at + 6; ++i)
        if (!ishex(text[i])) return false;
    std::from_chars(text.data() + at, text.data() + at + 6, out, 16);
    return true;
}

std::string hexcolor(uint32_t c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(6, '0');
    for (int i = 5; i >= 0; --i, c >>= 4) s[static_cast<size_t>(i)] = digits[c & 15];
    return s + ".";
}

}  // namespace

const tcolorpreset colorpresets[colorpresetcount] = {
    {{rgb(0xE0F8D0), rgb(0x88C070), rgb(0x346856), rgb(0x081820)}, "RUX (lcd green)"},
    {{rgb(0xE8E8E8), rgb(0xA0A0A0), rgb(0x585858), rgb(0x101010)}, "grey"},
    {{rgb(0xE8FCCC), rgb(0xACD490), rgb(0x548C70), rgb(0x142C38)}, "RUX 0.3"},
    {{rgb(0xF8E088), rgb(0xD8B058), rgb(0x987838), rgb(0x483818)}, "no$gmb (brown)"},
    {{rgb(0x00B581), rgb(0x009A71), rgb(0x00694A), rgb(0x004F3B)}, "gameboy light"},
    {{rgb(0xECEDB0), rgb(0xBBBB18), rgb(0x6B6E00), rgb(0x103700)}, "gameboy kiosk"},
    {{rgb(0xFFEFCE), rgb(0xDE944A), rgb(0xAD2921), rgb(0x311852)}, "super gameboy"},
    {{rgb(0x50D050), rgb(0x40A040), rgb(0x307030), rgb(0x204020)}, "KiGB (green)"},
    {{rgb(0xF8F078), rgb(0xB0A848), rgb(0x686830), rgb(0x202010)}, "yellow"},
    {{rgb(0xFFC0C0), rgb(0xFF6060), rgb(0xC00000), rgb(0x600000)}, "red"},
    {{rgb(0xC0C0FF), rgb(0x5F60FF), rgb(0x0000C0), rgb(0x000060)}, "blue"},
    {{rgb(0xFFFFFF), rgb(0xB0B0B0), rgb(0x686868), rgb(0x000000)}, "greys high contrast"},
};

bool parsecolorscheme(const std::string& text, tcolorscheme& scheme) {
    if (text.size() <= 16 * colortext) return false;
    tcolorscheme s;
    for (size_t i = 0; i < 16; ++i)
        if (!parsecolor(text, i * colortext, s.colors[i])) return false;
    size_t name = 16 * colortext;
    // A 17th colour is there when its "." is (character 119, counted from 1).
    if (text.size() > 17 * colortext - 1 && text[17 * colortext - 1] == '.') {
        if (!parsecolor(text, name, s.offcolor)) return false;
        s.hasoffcolor = true;
        name += colortext;
    }
    s.name = text.substr(name, maxnamelength);
    scheme = s;
    return true;
}

std::string formatcolorscheme(const tcolorscheme& scheme) {
    std::string s;
    for (uint32_t c : scheme.colors) s += hexcolor(c & 0xFFFFFF);
    if (scheme.hasoffcolor) s += hexcolor(scheme.offcolor & 0xFFFFFF);
    return s + scheme.name.substr(0, maxnamelength);
}

std::vector<std::string> presetschemes() {
    std::vector<std::string> list;
    for (const tcolorpreset& p : colorpresets) {
        tcolorscheme s;
        for (int i = 0; i < 16; ++i) s.colors[i] = p.colors[i & 3];
        s.name = p.name;
        list.push_back(formatcolorscheme(s));
    }
    return list;
}
