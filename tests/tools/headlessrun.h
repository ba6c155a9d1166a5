#pragma once
// Helpers for the tests that run the rux-headless program itself.
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/gb.h"

struct tranresult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

inline tranresult runheadless(const std::string& arguments)
{
    tranresult result;
    std::string command = std::string(RUX_HEADLESS) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> buffer{};
    while (size_t got = fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), got);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// A 32 KiB image that a console accepts, with `code` at 0x0150.
inline std::vector<uint8_t> makerom(const std::vector<uint8_t>& code, uint8_t type = 0x00, uint8_t ramcode = 0x00)
{
    std::vector<uint8_t> rom(32768, 0x00);
    const uint8_t jump[] = {0x00, 0xC3, 0x50, 0x01};
    std::copy(std::begin(jump), std::end(jump), rom.begin() + 0x100);
    std::copy(gbheaderlogo(), gbheaderlogo() + 48, rom.begin() + 0x104);
    rom[0x147] = type;
    rom[0x149] = ramcode;
    uint8_t sum = 0;
    for (int a = 0x134; a < 0x14D; a++)
        sum = static_cast<uint8_t>(sum - rom[a] - 1);
    rom[0x14D] = sum;
    std::copy(code.begin(), code.end(), rom.begin() + 0x150);
    return rom;
}
