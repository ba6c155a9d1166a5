#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Labels from the symbol file an assembler writes beside the ROM: lines
// "BB:AAAA name" with the bank and address in hexadecimal, ";" comments.
class tsymbols {
public:
    struct tsymbol {
        int32_t bank = 0;
        uint16_t addr = 0;
        std::string name;
    };

    // Reads `path`; lines that do not parse are skipped. Returns a warning
    // for the user when any were, else an empty text. A missing file is no
    // error: most ROMs come without one. Files over maxfilesize (or that
    // are not regular files) are not read, with a warning.
    std::string load(const std::string& path);
    static constexpr size_t maxfilesize = 16 << 20;
    std::string parse(const std::string& text);
    void clear();
    void add(int32_t bank, uint16_t addr, const std::string& name);
    bool empty() const { return byname.empty(); }

    // The symbol of that name, or null.
    const tsymbol* find(const std::string& name) const;
    // The label at an address in a bank (-1: any bank), or null. Banks only
    // matter where the Game Boy switches them; elsewhere any label there fits.
    const tsymbol* at(int32_t bank, uint16_t addr) const;
    // The nearest label at or below an address in the same bank (and the
    // same 16 KiB area of ROM), or null: what "label+offset" is made of.
    const tsymbol* before(int32_t bank, uint16_t addr) const;

    // The symbol file that belongs to a ROM: same name, ".sym" extension.
    static std::string pathfor(const std::string& rompath);

private:
    std::map<std::string, tsymbol> byname;
    std::multimap<uint16_t, tsymbol> byaddr;
};
