#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the command line of rux-headless asks for.
struct theadlessoptions {
    std::string rom;
    std::optional<int> systemmode;  // from --model
    std::optional<long> frames;
    std::optional<double> seconds;
    std::string screenshot;
    std::string screenshotborder;  // the SGB picture, 256 x 224 with its border
    std::string compare;  // expected picture of the last frame
    std::string wav;
    bool serial = false;
    bool verdict = false;
    bool bench = false;
    bool battery = false;
    std::optional<std::pair<int, int>> tilt;  // MBC7 tilt sensor, 0-511 each
    std::string linklisten;   // [HOST:]PORT: wait for a linked peer there
    std::string linkconnect;  // HOST:PORT: link with a listening peer
    std::optional<double> linktimeout;  // wall-clock seconds a linked run may take
    std::string loadstate;  // loaded after the ROM, before the run
    std::string savestate;  // written when the run ends
    // The random generator's seed (power-on RAM noise, fresh cartridge RAM):
    // fixed unless --seed clock asks for a different one each run.
    uint64_t seed = 1;
    bool seedfromclock = false;
    std::string ini;
    bool debug = false;        // debugger commands from standard input
    std::string debugscript;  // debugger commands from a file first
    std::string trace;        // every executed instruction of the run, one line each
    std::vector<std::pair<std::string, std::string>> settings;  // --set, in order
    std::vector<std::string> cheats;  // --cheat, canonical codes
    bool help = false;
    bool version = false;
};

// Throws std::invalid_argument with a message for the user on bad arguments.
theadlessoptions parseheadlessoptions(const std::vector<std::string>& args);

extern const char* const headlessusage;
