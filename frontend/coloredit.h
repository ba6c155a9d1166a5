#pragma once
#include <cstdint>
#include <string>

struct settingsblock;

// The editing state behind the options dialog's "GB Colors" page, without
// any controls: sixteen DMG shades in four groups (BG, WIN, OBP0, OBP1), the
// colour of a switched-off LCD, and which shade is being edited. Colours
// are in the output palette's layout (red in bits 0-7).
class tcoloredit {
public:
    static constexpr int offindex = 16;  // editcolours index of the LCD-off colour
    static constexpr int offshade = 4;   // editshade value that edits it

    // The shades and ReflectorColor (-1 when it is empty or not hexadecimal).
    void load(const settingsblock& s);
    void save(settingsblock& s) const;

    // Stores `colour` as the shade being edited (and, when propagating, as
    // that shade of every flagged group), then makes (shade, group) the
    // shade being edited. shade -1: nothing is edited afterwards.
    void selectcolour(uint32_t colour, int shade, int group);
    // The same without storing anything first.
    void showcolour(int shade, int group);
    // "select:" item 0 "all", 1-4 "BG", "WIN", "OBP0", "OBP1".
    void selectgroups(int item);
    // Shades 1 and 2 as thirds between shades 0 and 3 of the edited group,
    // copied to every flagged group.
    void interpolate();
    // "edit DMG LCD disabled color" switched on or off.
    void setoffcolour(bool on);
    // A scheme string into the flagged groups; false when it does not parse.
    bool applyscheme(const std::string& text);
    // The colours being edited as a scheme string named `name`.
    std::string makescheme(const std::string& name) const;

    // The colour shown for the shade being edited (black when none).
    uint32_t current() const;
    int editindex() const { return editshade == offshade ? offindex : editgroup + editshade; }

    // A channel (0-255) as the edits show it and a typed value taken back,
    // in 0-31 steps when `fivebit`.
    static int shown(int channel, bool fivebit) { return fivebit ? channel >> 3 : channel; }
    static int taken(int typed, bool fivebit);

    int32_t editcolours[17] = {};
    int editshade = -1;
    int editgroup = 0;
    bool groupflags[4] = {true, true, true, true};
    bool propagate = true;
};
