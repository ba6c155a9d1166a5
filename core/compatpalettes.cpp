/*
 * Finds the palettes the GBC boot program gives a DMG cartridge. compatibilityid first checks the
 * licensee and then sums the title into an 8-bit checksum. It then takes the first table entry
 * whose checksum and fourth letter fit. compatibilitypalettes turns that id into colours.
 * compatkeychoice turns held buttons into one of the 12 keyed sets.
 */
#include "core/compatpalettes.h"

#include "core/compatpalettestable.h"

namespace {

// Header offsets from 0x0100.
constexpr int titlestart = 0x34, titleend = 0x44, fourthletter = 0x37;
constexpr int newlicensee = 0x44, oldlicensee = 0x4B;

const tcompattables gbctables = {compatdata::entries};

// The boot program colours only Nintendo's own titles.
bool nintendotitle(std::span<const uint8_t, 0x50> header)
{
    // Old code 0x33 defers to the two-character new code, which must read "01".
    if (header[oldlicensee] == 0x33)
        return header[newlicensee] == '0' && header[newlicensee + 1] == '1';
    return header[oldlicensee] == 0x01;
}

}  // namespace

const tcompattables& gbccompattables() { return gbctables; }

int compatibilityid(std::span<const uint8_t, 0x50> header, const tcompattables& tables)
{
    if (!nintendotitle(header))
        return 0;
    uint8_t checksum = 0;
    // The 16 title bytes, header 0x134-0x143, are summed modulo 256.
    for (int i = titlestart; i < titleend; i++)
        checksum = static_cast<uint8_t>(checksum + header[i]);
    for (const tcompatentry& entry : tables.entries)
        if (entry.checksum == checksum && (entry.fourth == 0 || entry.fourth == header[fourthletter]))
            return entry.id;
    return 0;
}

tcompatpalettes compatibilitypalettes(int id, const tcompattables& tables)
{
    const tcompatentry* fallback = nullptr;
    for (const tcompatentry& entry : tables.entries) {
        if (entry.id == id)
            return entry.colours;
        // The last id-0 entry seen is used only when no entry carries the asked id.
        if (entry.id == 0)
            fallback = &entry;
    }
    return fallback ? fallback->colours : tcompatpalettes{};
}

int compatkeychoice(uint8_t pressed)
{
    static constexpr uint8_t directions[4] = {0x04, 0x02, 0x08, 0x01};  // up, left, down, right
    for (int d = 0; d < 4; d++) {
        if (pressed & directions[d])
            return 3 * d + ((pressed & 0x10) ? 1 : (pressed & 0x20) ? 2 : 0);
    }
    return -1;
}

tcompatpalettes compatkeypalettes(tcompatkeys keys) { return compatdata::keyed[static_cast<int>(keys)]; }
