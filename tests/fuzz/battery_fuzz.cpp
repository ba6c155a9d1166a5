// Battery and clock files: the first byte chooses the file (bit 0: the
// legacy ".rtc" clock file instead of ".sav"; bit 1: clock saved the legacy
// way; bit 2: the clock block in ".sav" off; bit 3: 8 KiB of cartridge RAM
// instead of 32 KiB, so that a whole RAM dump with its clock block is a
// short input), the rest is its contents, read by an MBC3 cartridge with
// clock. The save that follows writes a battery file of a size the
// cartridge itself reads back whole.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/random.h"
#include "base/settings.h"
#include "cart/cartmbcbase.h"
#include "cart/romload.h"
#include "core/gb.h"
#include "sound/gbsoundrux.h"
#include "tests/fuzz/fuzzentry.h"

int fuzzbattery(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    setdefaults(activesettings);
    randomseed(1);
    activesettings.RTCLegacy = (data[0] & 2) != 0;
    activesettings.RTCVBA = (data[0] & 4) == 0;
    // Work RAM's power-on noise takes a sixth of a run's time and is no
    // part of the cartridge's files.
    activesettings.UninitedWRAM = ramfilled;
    const std::string base = fuzzfolder() + "/game";
    std::error_code ec;
    for (const char* extension : {".sav", ".rtc", ".sav.bak"})
        std::filesystem::remove(base + extension, ec);
    fuzzfile((data[0] & 1) ? "game.rtc" : "game.sav", data + 1, size - 1);

    // Built once: a machine costs more to make than the rest of a run.
    static tgbsoundrux apu;
    static tgb machine;
    // The smallest ROM: every run makes its cartridge, which sums the image.
    static const std::vector<uint8_t> images[2] = {fuzzrom(0x10, 0x03, 0x00), fuzzrom(0x10, 0x02, 0x00)};
    machine.sound = &apu;
    bool failed = false;
    machine.batteryfailed = [&failed](const std::string&) { failed = true; };
    machine.batterynote = [](const std::string&) {};
    std::string warnings;
    machine.attachcart(cartfromimage(images[(data[0] >> 3) & 1], warnings));
    machine.cart->setfilebase(base);
    machine.loadbattery();
    machine.reset();
    machine.runframe(fuzzrununits);
    machine.savebattery();
    if (failed)
        std::abort();  // a regular file in our own folder is always written
    auto* mbc = dynamic_cast<tcartmbcbase*>(machine.cart.get());
    auto written = std::filesystem::file_size(base + ".sav", ec);
    if (!mbc || ec || !mbc->batterysizeknown(static_cast<int64_t>(written)))
        std::abort();
    // The save above was the one checked: the cartridge goes without
    // another, so that the next run's file is the next input.
    machine.cart.reset();
    return 0;
}

RUX_FUZZ_ENTRY(fuzzbattery)
