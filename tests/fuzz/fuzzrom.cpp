#include "core/gb.h"
#include "tests/fuzz/fuzzentry.h"

std::vector<uint8_t> fuzzrom(uint8_t type, uint8_t ramcode, uint8_t romcode)
{
    std::vector<uint8_t> image(size_t(32768) << romcode, 0x00);
    image[0x100] = 0xC3;  // JP 0x0150
    image[0x101] = 0x50;
    image[0x102] = 0x01;
    std::copy(gbheaderlogo(), gbheaderlogo() + 48, image.begin() + 0x104);
    image[0x143] = 0x80;  // runs on both
    image[0x147] = type;
    image[0x148] = romcode;
    image[0x149] = ramcode;
    // Counts in cartridge RAM and scrolls, so a frame does some work.
    const uint8_t code[] = {0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x21, 0x00, 0xA0,
                            0x34, 0xF0, 0x42, 0x3C, 0xE0, 0x42, 0x18, 0xF8};
    std::copy(std::begin(code), std::end(code), image.begin() + 0x150);
    uint8_t check = 0;
    for (int i = 0x134; i <= 0x14C; i++)
        check = static_cast<uint8_t>(check - image[i] - 1);
    image[0x14D] = check;
    return image;
}
