#pragma once
#include <cstdint>
#include <span>

// The colours the GBC's boot program gives a DMG program: one background
// and two sprite palettes of four 15-bit colours.
struct tcompatpalettes {
    uint16_t bg[4];
    uint16_t obj0[4];
    uint16_t obj1[4];
};

// How a palette ID is turned into colours: a triplet of colour records
// (OBJ0, OBJ1, BG) and flags that let a sprite palette take another
// member's record instead of its own.
struct tcompatsetup {
    uint8_t triplet;
    uint8_t flags;
};
enum tcompatflags : uint8_t {
    obj0frombg = 1,    // OBJ0 shows the background's record
    obj1fromobj0 = 2,  // OBJ1 shows OBJ0's own record
    obj1frombg = 4,    // OBJ1 shows the background's record
};

// The boot program's lookup tables. A title checksum found at index i
// below `directids` is palette ID i. The checksums after those are shared
// by several titles: `letters` holds, row by row, one column per such
// checksum, the fourth title letters that tell them apart; the letter at
// position p gives palette ID `directids` + p. Palette ID 0 is the one for
// every other program.
struct tcompattables {
    std::span<const uint8_t> checksums;
    int directids = 65;
    std::span<const uint8_t> letters;
    std::span<const tcompatsetup> setups;  // by palette ID
    std::span<const uint8_t[3]> triplets;  // colour records of OBJ0, OBJ1, BG
    std::span<const uint16_t[4]> colours;
};

// What the GBC's boot program knows. See compatpalettes.cpp for what it
// holds so far.
const tcompattables& gbccompattables();

// The palette ID the boot program picks for a cartridge header, given as
// its bytes 0x0100-0x014F: 0 unless the licensee is Nintendo and the
// title is one the tables know.
int compatibilityid(std::span<const uint8_t, 0x50> header, const tcompattables& tables = gbccompattables());

// The colours of a palette ID; an ID the tables do not hold gives those of 0.
tcompatpalettes compatibilitypalettes(int id, const tcompattables& tables = gbccompattables());
