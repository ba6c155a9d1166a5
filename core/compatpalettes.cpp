#include "core/compatpalettes.h"

#include <algorithm>

namespace {

// Header offsets from 0x0100.
constexpr int titlestart = 0x34, titleend = 0x44, fourthletter = 0x37;
constexpr int newlicensee = 0x44, oldlicensee = 0x4B;

// What is known so far of the boot program's tables is the palette of every
// program it does not recognise: white, light green, dark blue and black
// behind, white, light red, dark red and black for both sprite palettes.
// The title checksums, the fourth letters and the per-title palettes go
// into these tables as they become known; the lookup already follows the
// boot program's rules.
constexpr uint16_t colours[][4] = {
    {0x7FFF, 0x1BEF, 0x6180, 0x0000},
    {0x7FFF, 0x421F, 0x1CF2, 0x0000},
};
constexpr uint8_t triplets[][3] = {{1, 1, 0}};
constexpr tcompatsetup setups[] = {{0, 0}};

const tcompattables gbctables = {{}, 65, {}, setups, triplets, colours};

// The boot program colours only Nintendo's own titles.
bool nintendotitle(std::span<const uint8_t, 0x50> header)
{
    if (header[oldlicensee] == 0x33)
        return header[newlicensee] == '0' && header[newlicensee + 1] == '1';
    return header[oldlicensee] == 0x01;
}

void copycolours(uint16_t (&to)[4], const uint16_t (&from)[4]) { std::copy(from, from + 4, to); }

}  // namespace

const tcompattables& gbccompattables() { return gbctables; }

int compatibilityid(std::span<const uint8_t, 0x50> header, const tcompattables& tables)
{
    if (!nintendotitle(header))
        return 0;
    uint8_t checksum = 0;
    for (int i = titlestart; i < titleend; i++)
        checksum = static_cast<uint8_t>(checksum + header[i]);
    auto found = std::find(tables.checksums.begin(), tables.checksums.end(), checksum);
    if (found == tables.checksums.end())
        return 0;
    int index = static_cast<int>(found - tables.checksums.begin());
    if (index < tables.directids)
        return index;
    // A shared checksum: its column of the letter table names the title.
    int columns = static_cast<int>(tables.checksums.size()) - tables.directids;
    for (size_t p = static_cast<size_t>(index - tables.directids); p < tables.letters.size();
         p += static_cast<size_t>(columns))
        if (tables.letters[p] == header[fourthletter])
            return tables.directids + static_cast<int>(p);
    return 0;
}

tcompatpalettes compatibilitypalettes(int id, const tcompattables& tables)
{
    if (id < 0 || static_cast<size_t>(id) >= tables.setups.size())
        id = 0;
    const tcompatsetup& setup = tables.setups[static_cast<size_t>(id)];
    const uint8_t(&records)[3] = tables.triplets[setup.triplet];
    uint8_t obj0 = records[0], obj1 = records[1], bg = records[2];
    if (setup.flags & obj1frombg)
        obj1 = bg;
    else if (setup.flags & obj1fromobj0)
        obj1 = obj0;
    if (setup.flags & obj0frombg)
        obj0 = bg;
    tcompatpalettes out;
    copycolours(out.bg, tables.colours[bg]);
    copycolours(out.obj0, tables.colours[obj0]);
    copycolours(out.obj1, tables.colours[obj1]);
    return out;
}
