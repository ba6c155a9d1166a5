// The ROM loader: any bytes, as a zip or gzip archive and as a plain image.
// Whatever the archive reader gives back stays within the size limit, and
// every image that makes a cartridge runs in the machine for a part of a
// frame.
#include <cstdlib>
#include <span>
#include <string>

#include "base/random.h"
#include "base/settings.h"
#include "cart/romarchive.h"
#include "cart/romload.h"
#include "core/gb.h"
#include "sound/gbsoundrux.h"
#include "tests/fuzz/fuzzentry.h"

namespace {

void runimage(std::vector<uint8_t> image)
{
    // Built once: a machine costs more to make than the rest of a run.
    static tgbsoundrux apu;
    static tgb machine;
    std::string warnings;
    std::unique_ptr<tcart> cart = cartfromimage(std::move(image), warnings);
    if (!cart)
        return;
    machine.sound = &apu;
    machine.attachcart(std::move(cart));
    machine.reset();
    machine.runframe(fuzzrununits);
    machine.freecart();
}

}  // namespace

int fuzzromloader(const uint8_t* data, size_t size)
{
    setdefaults(activesettings);
    randomseed(1);
    // Work RAM's power-on noise takes much of a run's time and is no part
    // of what this harness looks for.
    activesettings.UninitedWRAM = ramfilled;
    std::optional<std::vector<uint8_t>> unpacked = unpackromarchive(std::span<const uint8_t>(data, size), maxromsize);
    if (unpacked) {
        if (unpacked->empty() || unpacked->size() > maxromsize)
            std::abort();
        runimage(std::move(*unpacked));
    }
    runimage(std::vector<uint8_t>(data, data + size));
    return 0;
}

RUX_FUZZ_ENTRY(fuzzromloader)
