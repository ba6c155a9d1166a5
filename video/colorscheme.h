#pragma once
#include <cstdint>
#include <string>
#include <vector>

// DMG colour schemes. Colours are in the output palette's layout (red in
// bits 0-7). A scheme has four groups of four shades, lightest first:
// background, window, sprite palette 0, sprite palette 1.

struct tcolorpreset {
    uint32_t colors[4];
    const char* name;
};

constexpr int colorpresetcount = 12;
extern const tcolorpreset colorpresets[colorpresetcount];

struct tcolorscheme {
    uint32_t colors[16] = {};
    bool hasoffcolor = false;  // the scheme's own colour for the LCD switched off
    uint32_t offcolor = 0;
    std::string name;
};

// A "ColorScheme=" value: 16 colours (optionally a 17th), each six hex
// digits and a ".", then the name. False when the text is not one.
bool parsecolorscheme(const std::string& text, tcolorscheme& scheme);
std::string formatcolorscheme(const tcolorscheme& scheme);
// The presets as scheme texts (four identical groups, no 17th colour), the
// list offered when the settings hold none.
std::vector<std::string> presetschemes();
