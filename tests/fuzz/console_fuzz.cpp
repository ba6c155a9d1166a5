// The debugger console: any bytes as command lines, each through the
// console's own entry (expressions, conditions, addresses, counts and every
// command's arguments). A command that resumes the machine runs it for a
// part of a frame.
// The files it writes land in the harness's folder; names with a folder in
// them are left out so that nothing is written elsewhere.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/random.h"
#include "base/settings.h"
#include "cart/romload.h"
#include "core/gb.h"
#include "sound/gbsoundrux.h"
#include "tests/fuzz/fuzzentry.h"
#include "tools/headless/debugconsole.h"

namespace {

bool writesoutside(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    bool writes = command == "dump" || command == "saveasm" || command == "saverom";
    return writes && line.find('/') != std::string::npos;
}

// Three-byte instructions (LD BC,0000) where the program is not: the
// commands that lay out the whole address space (search, disasm, saveasm,
// every stop) make a line per instruction, a third as many as of zeros.
void fillwide(uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; i++)
        bytes[i] = i % 3 == 0 ? 0x01 : 0x00;
}

std::vector<uint8_t> consolerom()
{
    // 8 KiB of cartridge RAM: power-on fills it with noise, a byte at a time.
    std::vector<uint8_t> image = fuzzrom(0x1B, 0x02);
    fillwide(image.data() + 0x200, image.size() - 0x200);
    return image;
}

}  // namespace

int fuzzconsole(const uint8_t* data, size_t size)
{
    static bool inside = chdir(fuzzfolder().c_str()) == 0;
    if (!inside)
        std::abort();
    setdefaults(activesettings);
    randomseed(1);
    // Work RAM's power-on noise takes much of a run's time and is no part
    // of what this harness looks for.
    activesettings.UninitedWRAM = ramfilled;
    // Built once: a machine costs more to make than most runs take; each
    // run powers it on afresh with a new cartridge.
    static tgbsoundrux apu;
    static tgb machine;
    static tdebugger* const idle = machine.debugger;
    static const std::vector<uint8_t> image = consolerom();
    machine.sound = &apu;
    std::string warnings;
    machine.attachcart(cartfromimage(image, warnings));
    machine.reset();
    static const std::vector<uint8_t> widewram = [] {
        std::vector<uint8_t> bytes(sizeof machine.wram);
        fillwide(bytes.data(), bytes.size());
        return bytes;
    }();
    std::copy(widewram.begin(), widewram.end(), machine.wram);
    std::istringstream noinput;
    std::ostringstream output;
    tdebugconsole console(noinput, output);
    console.attach(&machine);
    console.romloaded("fuzz.gb");
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int runs = 0;
    while (std::getline(lines, line) && !console.quitting()) {
        if (writesoutside(line))
            continue;
        if (console.command(line) && runs++ < 4)
            machine.runframe(fuzzrununits);
        if (output.tellp() > 1 << 20)
            output.str({});
    }
    machine.debugger = idle;
    machine.debugmode = false;
    return 0;
}

RUX_FUZZ_ENTRY(fuzzconsole)
