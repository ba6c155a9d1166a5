#pragma once
#include <cstdint>
#include <string>

// One cheat: a Game Genie code, which patches bytes of the ROM image while
// it is enabled, or a GameShark code, which writes a byte into the address
// space once per emulated frame.
//
// Canonical code texts (what `code` holds):
//   ABC-DEF       Game Genie, 6 digits
//   ABC-DEF-GHI   Game Genie with a compare byte, 9 digits
//   TTVVLLHH      GameShark: value VV written to HHLL (TT is not used)
struct tcheat {
    static constexpr int maxpatches = 32;

    // The ROM byte a patch replaced, so that it can be put back.
    struct tpatch {
        int32_t offset = 0;
        uint8_t original = 0;
    };

    std::string code;
    int32_t address = 0;
    int32_t compare = -1;  // -1: patch whatever byte is there
    int32_t value = 0;
    bool isram = false;    // GameShark form
    bool patched = false;  // ROM bytes are currently patched by this cheat
    bool cheatenabled = false;
    tpatch patches[maxpatches];
    int32_t patchcount = 0;
    std::string comment;
};

// The canonical form of a typed code (any case; spaces and "-" anywhere),
// or empty when it is not a code. `reason`, when given, says why not.
std::string normalizecode(const std::string& text, std::string* reason = nullptr);

// Fills address, value, compare and isram from the canonical code.
void parsecode(tcheat& cheat);

// The code for a patch of `address` (ROM addresses up to 0x7FFF give a Game
// Genie code, others a GameShark code, which never has a compare byte).
// Sets `isram` to the kind chosen.
std::string encodecode(int32_t address, int32_t compare, int32_t value, bool& isram);
