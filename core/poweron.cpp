// What RAM holds at power-on, and what a finished boot ROM leaves behind.
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/gb.h"
#include "core/compatpalettes.h"
#include "base/random.h"
#include "base/settings.h"

namespace {

uint32_t random24() { return randomword() & 0xFFFFFF; }

void fillrandom(uint8_t* block, int n)
{
    for (int i = 0; i < n; i++)
        block[i] = randombyte();
}

uint8_t parsefillvalue(const std::string& text)
{
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0' || value > 0xFF)
        return 0;
    return static_cast<uint8_t>(value);
}

// What the GBC boot ROM leaves in work RAM bank 2.
constexpr uint8_t gbcwram2900[90] = {
    0x80, 0x80, 0x40, 0x88, 0x88, 0x68, 0xDE, 0xDE, 0x70, 0xDE, 0xDE, 0x78, 0x20, 0x20, 0x38,
    0x20, 0x20, 0x90, 0x20, 0x20, 0xA0, 0xE0, 0xE0, 0xC0, 0x98, 0x98, 0x48, 0x80, 0x80, 0x50,
    0x1E, 0x1E, 0x58, 0x20, 0x20, 0xE0, 0x88, 0x88, 0x10, 0x20, 0x20, 0x10, 0x20, 0x20, 0x18,
    0xE0, 0xE0, 0x00, 0x18, 0x18, 0x20, 0xA8, 0xA8, 0x20, 0x18, 0x18, 0x00, 0x20, 0x20, 0xD8,
    0xC8, 0xC8, 0xE0, 0x00, 0x00, 0x40, 0x28, 0x28, 0x28, 0x18, 0x18, 0x60, 0x20, 0x20, 0xE0,
    0x00, 0x00, 0x08, 0xE0, 0xE0, 0x30, 0xD0, 0xD0, 0xD0, 0x20, 0x20, 0xE8, 0xFF, 0xFF, 0xBF,
};

// The palette set the GBC boot ROM leaves at 0xDA00 of bank 2: 96 palettes of
// four 15-bit colours. Only its first palette is known exactly; the rest
// repeat it.
constexpr uint8_t gbcfirstpalette[8] = {0xFF, 0x7F, 0xDF, 0x01, 0x12, 0x01, 0x00, 0x00};

constexpr uint8_t gbchramtail[12] = {0x71, 0x02, 0x4D, 0x01, 0xC1, 0xFF, 0x0D, 0x00, 0xD3, 0x05, 0xF9, 0x00};
constexpr uint8_t dmgprogramhramtail[12] = {0x71, 0x02, 0x4D, 0x01, 0x00, 0xFF, 0x0D, 0x00, 0xF5, 0x05, 0xF9, 0x00};
constexpr uint8_t dmghramtail[4] = {0x39, 0x01, 0x2E, 0x00};

}  // namespace

// Bytes alternate between a base of (a - 1) and -a every 2^(d-3) bytes, and
// each bit flips with probability p/64 (p = b or c by the base).
void tgb::noisefill(uint8_t* block, int n, int a, int b, int c, int d)
{
    for (int e = 0; e < n; e++) {
        int g = d < 3 ? 0 : (e >> (d - 3)) & 1;
        uint8_t value = static_cast<uint8_t>(g ? a - 1 : -a);
        int p = g ? b : c;
        uint32_t low = random24(), high = random24();
        for (int i = 0; i < 4; i++) {
            if (static_cast<int>((low >> (6 * i)) & 63) < p)
                value ^= static_cast<uint8_t>(1 << i);
            if (static_cast<int>((high >> (6 * i)) & 63) < p)
                value ^= static_cast<uint8_t>(1 << (i + 4));
        }
        block[e] = value;
    }
}

void tgb::fillpoweronram()
{
    switch (activesettings.UninitedWRAM) {
    case 1: {
        uint8_t value = parsefillvalue(activesettings.WRAMinitvalue);
        std::memset(wram, value, sizeof wram);
        std::memset(hram, value, sizeof hram);
        if (!gbchw)
            std::memset(oam, value, sizeof oam);
        return;
    }
    case 2:
        fillrandom(wram, sizeof wram);
        fillrandom(hram, sizeof hram);
        if (!gbchw)
            fillrandom(oam, sizeof oam);
        return;
    default:
        if (gbchw) {
            for (int bank = 0; bank < 8; bank++) {
                noisefill(wram + 4096 * bank, 2048, 1, 1, 1, 6);
                noisefill(wram + 4096 * bank + 2048, 2048, 0, 5, 0, 6);
            }
            noisefill(hram, sizeof hram, 0, 16, 16, 3);
            noisefill(fea0ram, sizeof fea0ram, 0, 6, 6, 4);
        } else {
            fillrandom(wram, sizeof wram);
            fillrandom(hram, sizeof hram);
            noisefill(oam, sizeof oam, 1, 21, 21, 4);
        }
        return;
    }
}

void tgb::fillpoweronpalettes()
{
    if (activesettings.GBCpalPD) {
        for (int entry = 0; entry < 64; entry++) {
            uint16_t level = static_cast<uint16_t>((3 - (entry & 3)) * 31 / 3);
            palram[entry] = static_cast<uint16_t>(level | level << 5 | level << 10);
        }
    } else {
        for (int entry = 0; entry < 32; entry++)
            palram[entry] = 0x7FFF;
        noisefill(reinterpret_cast<uint8_t*>(palram) + 64, 64, 0, 25, 20, 4);
    }
    for (int index = 0; index < 128; index++)
        draw->palwrite(index);
}

// A DMG program on GBC hardware is shown in the colours the GBC's boot
// program picks for its title, or with GbcPaletteKeys in those the player
// chooses by holding a direction at power-on. Without them the palettes
// would be black.
void tgb::fillcompatibilitypalettes()
{
    std::array<uint8_t, 0x50> header;
    for (size_t i = 0; i < header.size(); i++)
        header[i] = readmem(static_cast<uint16_t>(0x0100 + i));
    int keys = activesettings.GbcPaletteKeys ? compatkeychoice(static_cast<uint8_t>(joyinput[0])) : -1;
    tcompatpalettes colours = keys >= 0 ? compatkeypalettes(static_cast<tcompatkeys>(keys))
                                        : compatibilitypalettes(compatibilityid(header));
    for (int i = 0; i < 4; i++) {
        palram[i] = colours.bg[i];
        palram[32 + i] = colours.obj0[i];
        palram[36 + i] = colours.obj1[i];
    }
    for (int index = 0; index < 128; index++)
        draw->palwrite(index);
}

void tgb::placepostbootbytes()
{
    if (!gbchw) {
        std::memcpy(hram + 122, dmghramtail, sizeof dmghramtail);
        return;
    }
    std::memcpy(hram, gbheaderlogo(), 48);
    std::memcpy(hram + 114, gbcmode ? gbchramtail : dmgprogramhramtail, 12);
    uint8_t* bank2 = wram + 0x2000;
    std::memset(bank2, 0, 4096);
    bank2[0x008] = 0x1C;
    bank2[0x00B] = 0x03;
    for (int offset = 0x840; offset < 0x880; offset++)
        bank2[offset] = offset % 2 == 0 ? 0xFF : 0x7F;
    std::memcpy(bank2 + 0x900, gbcwram2900, sizeof gbcwram2900);
    for (int palette = 0; palette < 96; palette++)
        std::memcpy(bank2 + 0xA00 + 8 * palette, gbcfirstpalette, sizeof gbcfirstpalette);
}
