// The debugger console: any bytes as command lines, each through the
// console's own entry (expressions, conditions, addresses, counts and every
// command's arguments). A command that resumes the machine runs it for a
// part of a frame.
// The files it writes land in the harness's folder; names with a folder in
// them are left out so that nothing is written elsewhere.
#include <unistd.h>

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
    static const std::vector<uint8_t> image = fuzzrom();
    machine.sound = &apu;
    std::string warnings;
    machine.attachcart(cartfromimage(image, warnings));
    machine.reset();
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
