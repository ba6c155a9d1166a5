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

// One entry of the boot program's table: its number, the title checksum
// it answers to, the fourth title letter that tells titles sharing a
// checksum apart (0 for any), and its colours.
struct tcompatentry {
    uint8_t id;
    uint8_t checksum;
    uint8_t fourth;
    tcompatpalettes colours;
};

// Entries in the boot program's order of lookup: the first whose checksum
// and fourth letter fit wins. Entry 0 is the one for every other program.
struct tcompattables {
    std::span<const tcompatentry> entries;
};

// What the GBC's boot program knows.
const tcompattables& gbccompattables();

// The entry the boot program picks for a cartridge header, given as its
// bytes 0x0100-0x014F: 0 unless the licensee is Nintendo and the title is
// one the tables know.
int compatibilityid(std::span<const uint8_t, 0x50> header, const tcompattables& tables = gbccompattables());

// The colours of an entry; an entry the tables do not hold gives those of 0.
tcompatpalettes compatibilitypalettes(int id, const tcompattables& tables = gbccompattables());

// The 12 fixed entries a direction held at power-on (alone, with A or with
// B) chooses instead of the title's.
enum class tcompatkeys { up, upa, upb, left, lefta, leftb, down, downa, downb, right, righta, rightb };

// The choice made by the buttons held (joypad bits, 1 = pressed: 0 right,
// 1 left, 2 up, 3 down, 4 A, 5 B): the first direction of up, left, down,
// right that is held, with A or else B. -1 when no direction is held.
int compatkeychoice(uint8_t pressed);
tcompatpalettes compatkeypalettes(tcompatkeys keys);
