// Cheat files: any bytes as a ".cht" file. A list that was read is written
// back (or refused for its size, never written larger than it can be read)
// and reads back to the same codes, flags, comments and kept lines.
#include <cstdlib>
#include <string>

#include "base/files.h"
#include "cheats/cheatlist.h"
#include "tests/fuzz/fuzzentry.h"

namespace {

// A CR before the line end belongs to the line end: a file of LF lines
// with a stray CRLF line comes back with LF lines.
std::string withoutcr(std::string text)
{
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

std::string listed(const tcheatlist& list)
{
    std::string text;
    for (const tcheat& cheat : list.cheats)
        text += cheat.code + (cheat.cheatenabled ? "+" : "-") + withoutcr(cheat.comment) + "\n";
    for (const std::string& line : list.keptlines)
        text += "kept " + withoutcr(line) + "\n";
    return text;
}

}  // namespace

int fuzzcheats(const uint8_t* data, size_t size)
{
    tcheatlist first;
    tcheatfilereport read = first.loadfile(fuzzfile("a.cht", data, size));
    if (!read.opened || read.toolarge)
        return 0;
    const std::string copy = fuzzfolder() + "/b.cht";
    std::string refused = first.savefile(copy);
    if (!refused.empty()) {
        if (refused.find("larger than") == std::string::npos)
            std::abort();
        return 0;
    }
    tcheatlist second;
    tcheatfilereport again = second.loadfile(copy);
    if (!again.opened || again.toolarge || listed(first) != listed(second))
        std::abort();
    return 0;
}

RUX_FUZZ_ENTRY(fuzzcheats)
