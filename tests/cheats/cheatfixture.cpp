/*
 * Builds a cartridge image from a test ROM description and runs it on a machine wired to inert
 * renderer, sound, SGB, cable and debugger objects. SetUp swaps in default settings, start builds
 * a fresh machine for each ROM, and TearDown drops that machine and restores the saved settings.
 */
#include "tests/cheats/cheatfixture.h"

#include "cart/romload.h"

std::vector<uint8_t> makeimage(const tcheatrom& rom)
{
    std::vector<uint8_t> image(static_cast<size_t>(rom.romsize), 0x00);
    const uint8_t jump[] = {0x00, 0xC3, 0x50, 0x01};
    std::copy(std::begin(jump), std::end(jump), image.begin() + 0x100);
    std::copy(gbheaderlogo(), gbheaderlogo() + 48, image.begin() + 0x104);
    image[0x143] = rom.cgb;
    image[0x147] = rom.type;
    int code = 0;
    // Finds the smallest size code whose 32 KiB << code covers romsize; for example, 131072 gives
    // code 2.
    while ((32768 << code) < rom.romsize)
        code++;
    image[0x148] = static_cast<uint8_t>(code);
    image[0x149] = rom.ramcode;
    uint8_t sum = 0;
    for (int a = 0x134; a < 0x14D; a++)
        sum = static_cast<uint8_t>(sum - image[static_cast<size_t>(a)] - 1);
    image[0x14D] = sum;
    std::copy(rom.code.begin(), rom.code.end(), image.begin() + 0x150);
    // Written last, so these bytes override both the header and the code.
    for (const auto& [offset, value] : rom.bytes)
        image[static_cast<size_t>(offset)] = value;
    return image;
}

void tcheatmachine::SetUp()
{
    savedactive = activesettings;
    setdefaults(activesettings);
}

void tcheatmachine::TearDown()
{
    gb.reset();
    activesettings = savedactive;
}

void tcheatmachine::start(const tcheatrom& rom)
{
    // Any nonzero CGB flag selects GBC hardware.
    activesettings.SystemMode = rom.cgb ? 1 : 0;
    std::string warnings;
    std::unique_ptr<tcart> cart = cartfromimage(makeimage(rom), warnings);
    // If this fails, the assertion returns from start before gb is replaced.
    ASSERT_TRUE(cart) << warnings;
    gb = std::make_unique<tgb>();
    gb->attachdraw(&draw);
    gb->sound = &sound;
    gb->sgb = &sgb;
    gb->link = &link;
    link.machine = gb.get();
    debugger.core = &core;
    gb->debugger = &debugger;
    gb->attachcart(std::move(cart));
    gb->reset();
}

void tcheatmachine::runframes(int n)
{
    for (int i = 0; i < n; i++)
        gb->runframe();
}
