// rux.ini: any bytes as a settings file. What is read is written, and the
// written file reads back to the same settings.
#include <cstdlib>
#include <string>

#include "base/files.h"
#include "base/settings.h"
#include "tests/fuzz/fuzzentry.h"

int fuzzsettings(const uint8_t* data, size_t size)
{
    settingsblock first;
    setdefaults(first);
    loadsettingsfrom(fuzzfile("rux.ini", data, size), first);
    const std::string written = fuzzfolder() + "/written.ini";
    if (!writesettingsto(written, first))
        std::abort();
    settingsblock second;
    setdefaults(second);
    loadsettingsfrom(written, second);
    const std::string again = fuzzfolder() + "/again.ini";
    if (!writesettingsto(again, second) || readfile(written, 1 << 24) != readfile(again, 1 << 24))
        std::abort();
    return 0;
}

RUX_FUZZ_ENTRY(fuzzsettings)
