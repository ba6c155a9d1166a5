/*
 * Holds an editing copy of the sixteen shades plus the LCD-off colour in editcolours. A shade sits
 * at editgroup + shade, where editgroup is the group's first index (4 * group). Entry 16 holds the
 * off colour, or -1 for none. selectcolour stores the colour of the shade being left before moving
 * on, and showcolour moves without storing. groupflags decide which groups share edits, applied
 * schemes and interpolated shades.
 */
#include "frontend/coloredit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "base/settings.h"
#include "video/colorscheme.h"

namespace {

// "ReflectorColor" as six hexadecimal digits; -1 for anything else.
int32_t parseoffcolour(const std::string& text)
{
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // The end-pointer check rejects trailing text such as "FF00FFx". The range check rejects
    // seven-digit values, and an overflow sets ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > 0xFFFFFF)
        return -1;
    return static_cast<int32_t>(v);
}

uint32_t channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// Each channel is (2a + b) / 3, truncated: mixthird(0, 255) gives 85 and mixthird(255, 0) gives
// 170.
uint32_t mixthird(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((2 * channel(a, shift) + channel(b, shift)) / 3) << shift;
    return out;
}

}  // namespace

void tcoloredit::load(const settingsblock& s)
{
    for (int i = 0; i < 16; ++i)
        editcolours[i] = static_cast<int32_t>(s.colors[i] & 0xFFFFFF);
    editcolours[offindex] = parseoffcolour(s.ReflectorColor);
}

void tcoloredit::save(settingsblock& s) const
{
    for (int i = 0; i < 16; ++i)
        s.colors[i] = static_cast<uint32_t>(editcolours[i]);
    // A missing off colour (-1) is saved as an empty string; any other value as six uppercase
    // digits.
    if (editcolours[offindex] < 0) {
        s.ReflectorColor.clear();
        return;
    }
    char text[12];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(editcolours[offindex]));
    s.ReflectorColor = text;
}

void tcoloredit::selectcolour(uint32_t colour, int shade, int group)
{
    // With editshade -1, nothing is being edited and `colour` is dropped.
    if (editshade != -1) {
        editcolours[editindex()] = static_cast<int32_t>(colour & 0xFFFFFF);
        // The off colour belongs to no group, so it is never copied to other groups.
        if (editshade != offshade && propagate)
            for (int i = 0; i < 4; ++i)
                if (groupflags[i])
                    editcolours[editshade + 4 * i] = static_cast<int32_t>(colour & 0xFFFFFF);
    }
    editshade = shade;
    editgroup = group;
}

void tcoloredit::showcolour(int shade, int group)
{
    editshade = -1;
    selectcolour(0, shade, group);
}

void tcoloredit::selectgroups(int item)
{
    propagate = false;
    // Item 0 flags every group and shows group 0; items 1-4 flag only group item-1. For example,
    // item 3 gives group 2 and editgroup 8.
    int group = item == 0 ? 0 : item - 1;
    for (int i = 0; i < 4; ++i)
        groupflags[i] = item == 0 || i == group;
    // The shade index is kept across the switch, falling back to 0 when nothing was being edited.
    int previous = editshade == -1 ? 0 : editshade;
    showcolour(previous, 4 * group);
    propagate = true;
}

void tcoloredit::interpolate()
{
    // editgroup is the group's first index, so +3 is its shade 3.
    uint32_t s0 = static_cast<uint32_t>(editcolours[editgroup]);
    uint32_t s3 = static_cast<uint32_t>(editcolours[editgroup + 3]);
    int32_t shade1 = static_cast<int32_t>(mixthird(s0, s3));
    int32_t shade2 = static_cast<int32_t>(mixthird(s3, s0));
    editcolours[editgroup + 1] = shade1;
    editcolours[editgroup + 2] = shade2;
    for (int i = 0; i < 4; ++i)
        if (groupflags[i]) {
            editcolours[4 * i + 1] = shade1;
            editcolours[4 * i + 2] = shade2;
        }
    showcolour(editshade, editgroup);
}

void tcoloredit::setoffcolour(bool on)
{
    if (on) {
        // Switching the off colour on starts it from group 0's shade 0.
        editcolours[offindex] = editcolours[0];
        return;
    }
    editcolours[offindex] = -1;
    // If the off colour was being edited, the editor moves to shade 0, because the off entry is
    // now -1.
    if (editshade == offshade)
        showcolour(0, editgroup);
}

bool tcoloredit::applyscheme(const std::string& text)
{
    tcolorscheme scheme;
    if (!parsecolorscheme(text, scheme))
        return false;
    for (int i = 0; i < 4; ++i)
        if (groupflags[i])
            for (int n = 0; n < 4; ++n)
                editcolours[4 * i + n] = static_cast<int32_t>(scheme.colors[4 * i + n] & 0xFFFFFF);
    // The off colour follows the BG group's flag. A scheme without one clears it to -1.
    if (groupflags[0])
        editcolours[offindex] = scheme.hasoffcolor ? static_cast<int32_t>(scheme.offcolor & 0xFFFFFF) : -1;
    showcolour(editshade, editgroup);
    return true;
}

std::string tcoloredit::makescheme(const std::string& name) const
{
    tcolorscheme scheme;
    for (int i = 0; i < 16; ++i)
        scheme.colors[i] = static_cast<uint32_t>(editcolours[i]);
    scheme.hasoffcolor = editcolours[offindex] >= 0;
    scheme.offcolor = scheme.hasoffcolor ? static_cast<uint32_t>(editcolours[offindex]) : 0;
    scheme.name = name;
    return formatcolorscheme(scheme);
}

uint32_t tcoloredit::current() const
{
    if (editshade == -1)
        return 0;
    int32_t c = editcolours[editindex()];
    // A -1 off colour is shown as black.
    return c < 0 ? 0 : static_cast<uint32_t>(c);
}

int tcoloredit::taken(int typed, bool fivebit)
{
    // Five bits are widened to eight by repeating the top bits: 31 gives 248|7 = 255, and 16 gives
    // 128|4 = 132. The clamp caps out-of-range input, so a five-bit 40 gives 330, which becomes
    // 255.
    if (fivebit)
        typed = (typed << 3) | (typed >> 2);
    return std::clamp(typed, 0, 255);
}
