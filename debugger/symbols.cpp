/*
 * Loads an assembler's symbol file into two indexes and answers lookups by name and by address.
 * load reads at most one byte past the size cap, so an oversized file is detected without reading
 * all of it, then passes the text to parse. parse clears both maps and feeds each valid line to
 * add. byname keeps one symbol per name, with a later duplicate replacing the earlier one, while
 * byaddr keeps every added label, even ones whose name was replaced. at and before filter labels
 * by bank only in address ranges that the Game Boy switches.
 */
#include "debugger/symbols.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <sstream>

#include "base/files.h"

namespace {

bool parsehex(const std::string& text, uint32_t limit, uint32_t& out)
{
    // More than eight digits cannot fit in 32 bits, so rejecting them keeps value from overflowing
    // before the limit check.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t value = 0;
    for (char ch : text) {
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return false;
        // toupper folds a-f onto A-F, so "1f" and "1F" both give 1*16+15 = 31.
        value = value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(ch))
                                                       ? ch - '0'
                                                       : std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10);
    }
    if (value > limit)
        return false;
    out = value;
    return true;
}

// The parser splits words at whitespace and cuts comments at ';', so a name containing either
// could never come from a file.
bool validname(const std::string& name)
{
    if (name.empty())
        return false;
    for (char ch : name)
        if (std::isspace(static_cast<unsigned char>(ch)) || ch == ';')
            return false;
    return true;
}

}  // namespace

std::string tsymbols::load(const std::string& path)
{
    std::vector<uint8_t> bytes;
    try {
        // One byte beyond the cap is requested, so any result longer than maxfilesize means the
        // file is too big. An empty optional returns no warning and leaves the current symbols
        // untouched.
        std::optional<std::vector<uint8_t>> head = readfilehead(path, maxfilesize + 1);
        if (!head)
            return {};
        bytes = std::move(*head);
    } catch (const std::runtime_error& error) {
        // Both failure paths clear the earlier symbols, so lookups find nothing rather than old
        // labels.
        clear();
        return path + ": " + error.what() + "; no symbols read";
    }
    if (bytes.size() > maxfilesize) {
        clear();
        return path + ": larger than 16 MiB; no symbols read";
    }
    std::string warning = parse(std::string(bytes.begin(), bytes.end()));
    // Only a nonempty warning gets the path prefix.
    return warning.empty() ? warning : path + ": " + warning;
}

std::string tsymbols::parse(const std::string& text)
{
    clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0, bad = 0, firstbad = 0;
    while (std::getline(lines, line)) {
        number++;
        // The comment is cut before the line is split into words, so "00:0150 main ; entry" yields
        // just two words.
        size_t comment = line.find(';');
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string where, name, extra;
        if (!(words >> where))
            continue;  // blank or comment only
        words >> name;
        size_t colon = where.find(':');
        uint32_t bank = 0, addr = 0;
        // A line must be exactly "bank:addr name", both hex values at most FFFF, with no third
        // word. For example, "01:4000 start" gives bank 1 and address 0x4000.
        bool ok = colon != std::string::npos && parsehex(where.substr(0, colon), 0xFFFF, bank) &&
                  parsehex(where.substr(colon + 1), 0xFFFF, addr) && validname(name) && !(words >> extra);
        if (!ok) {
            // The post-increment compares the old count, so only the first bad line number is
            // recorded.
            if (bad++ == 0)
                firstbad = number;
            continue;
        }
        add(static_cast<int32_t>(bank), static_cast<uint16_t>(addr), name);
    }
    if (bad == 0)
        return {};
    return "skipped " + std::to_string(bad) + " unreadable symbol line" + (bad == 1 ? "" : "s") + " (first: line " +
           std::to_string(firstbad) + ")";
}

void tsymbols::clear()
{
    byname.clear();
    byaddr.clear();
}

void tsymbols::add(int32_t bank, uint16_t addr, const std::string& name)
{
    tsymbol symbol{bank, addr, name};
    byname[name] = symbol;
    byaddr.emplace(addr, symbol);
}

const tsymbols::tsymbol* tsymbols::find(const std::string& name) const
{
    auto found = byname.find(name);
    return found == byname.end() ? nullptr : &found->second;
}

// The switched areas are ROMX and VRAM through external RAM (4000-BFFF), plus the upper WRAM bank
// (D000-DFFF).
static bool banked(uint16_t addr)
{
    return (addr >= 0x4000 && addr < 0xC000) || (addr >= 0xD000 && addr < 0xE000);
}

const tsymbols::tsymbol* tsymbols::at(int32_t bank, uint16_t addr) const
{
    // With bank -1 or an unswitched address, the first label at that address in insertion order is
    // returned.
    auto [first, last] = byaddr.equal_range(addr);
    for (auto it = first; it != last; ++it)
        if (bank < 0 || !banked(addr) || it->second.bank == bank)
            return &it->second;
    return nullptr;
}

const tsymbols::tsymbol* tsymbols::before(int32_t bank, uint16_t addr) const
{
    // Labels of another area (ROM0 against ROMX, WRAM against HRAM) name
    // nothing here.
    const uint16_t floor = static_cast<uint16_t>(addr < 0x8000 ? addr & 0xC000 : addr & 0xF000);
    // floor is the start of the address's area: a 16 KiB block below 0x8000 (0x4567 gives 0x4000),
    // otherwise a 4 KiB block (0xD123 gives 0xD000). upper_bound gives the first key above addr,
    // and stepping back visits labels at or below it, nearest first.
    for (auto it = byaddr.upper_bound(addr); it != byaddr.begin();) {
        --it;
        if (it->first < floor)
            break;
        if (bank < 0 || !banked(it->first) || it->second.bank == bank)
            return &it->second;
    }
    return nullptr;
}

std::string tsymbols::pathfor(const std::string& rompath)
{
    std::filesystem::path path(rompath);
    // replace_extension also adds the extension when there is none: "game.gb" and "game" both
    // become "game.sym".
    path.replace_extension(".sym");
    return path.string();
}
