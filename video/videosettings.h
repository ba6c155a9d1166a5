#pragma once
#include <cstdint>
#include <string>

struct settingsblock;
class tgfxoutpal;
class tgbdrawrux;

// Colours the program fixes in every output palette: index 0 black and the
// marker colours 249-255 (red, green, yellow, blue, magenta, cyan, white).
void setfixedcolors(tgfxoutpal& sink);

// The ReflectorColor setting: six hex digits in the output palette's layout;
// empty or unparsable gives the fallback.
uint32_t parsereflectorcolor(const std::string& text, uint32_t fallback);

// Hands the colour settings to the renderer: DMG scheme (colors[16]), LCD-off
// colour, gamma, and the fixed colours of its sink when one is attached.
// They take effect at the renderer's next init (the machine's reset).
void applycolorsettings(tgbdrawrux& renderer, const settingsblock& s);
