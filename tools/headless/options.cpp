/*
 * Turns the headless runner's command-line arguments into a theadlessoptions record, or throws
 * std::invalid_argument with a message for the user. parseheadlessoptions reads the arguments
 * once, left to right. Options that take a value consume the next argument, and small helpers
 * check numbers, lengths of time, tilt pairs and model names. A repeated single-valued option
 * overwrites the earlier one, while --cheat and --set build up lists in order. Conflicting options
 * and a missing ROM are checked only after the whole list has been read.
 */
#include "tools/headless/options.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/settings.h"
#include "cheats/cheatcode.h"

// Text for the user, listing each option the parser below accepts and the exit statuses of the
// tool.
const char* const headlessusage =
    "usage: rux-headless [options] ROM\n"
    "  --model auto|dmg|cgb|sgb   hardware to emulate (default: the SystemMode setting)\n"
    "  --frames N | --seconds S   how long to run, in emulated frames or seconds (default 10 s)\n"
    "  --screenshot FILE          write the last frame, 160x144: PNG for .png, BMP for .bmp\n"
    "  --screenshot-border FILE   write the last frame inside the SGB border, 256x224 (SGB mode only)\n"
    "  --compare FILE             compare the last frame with the picture in FILE (PNG or BMP);\n"
    "                             print PASS or FAIL\n"
    "  --wav FILE                 record the sound of the whole run\n"
    "  --serial                   copy bytes sent over the serial port to standard output\n"
    "  --verdict                  stop at the first test verdict and print PASS or FAIL\n"
    "  --set KEY=VALUE            override one setting by its ini key (repeatable)\n"
    "  --ini FILE                 read settings from FILE (never written)\n"
    "  --battery                  load the battery file at start and save it at the end\n"
    "  --cheat CODE               apply a Game Genie or GameShark code for the run (repeatable)\n"
    "  --tilt X,Y                 hold an MBC7 cartridge's tilt sensor at X,Y (0-511, 255 level)\n"
    "  --load-state FILE          load a save state after the ROM, before the run\n"
    "  --save-state FILE          write a save state when the run ends\n"
    "  --seed N|clock             seed of the power-on RAM noise (default 1: every run the same)\n"
    "  --bench                    report emulated frames per second and times real time\n"
    "  --link-listen [HOST:]PORT  wait for a peer to link with (at most the run's time), then run\n"
    "  --link-connect HOST:PORT   link with a peer listening there, then run\n"
    "  --link-timeout S           end a linked run after S seconds of real time\n"
    "                             (default: ten times the emulated time plus 60)\n"
    "  --debug                    run under the debugger, taking commands from standard input\n"
    "  --debug-script FILE        the same, taking commands from FILE first\n"
    "  --trace FILE               write every executed instruction of the run to FILE\n"
    "  --help, --version\n"
    "exit status: 0 finished or PASS, 1 FAIL, 2 bad arguments or unloadable ROM,\n"
    "             3 no verdict before the time ran out,\n"
    "             4 a file could not be written (battery, state, screenshot, WAV,\n"
    "               debugger dump, listing or ROM),\n"
    "             5 the link could not be set up, was lost or took too long\n";

namespace {

// Marked noreturn so parsetilt and parsemodel can end on a call to it without a return statement.
[[noreturn]] void bad(const std::string& message) { throw std::invalid_argument(message); }

template <typename T>
T parsenumber(const std::string& option, const std::string& text)
{
    T value{};
    // from_chars takes no leading spaces or plus sign, and the end check rejects trailing text, so
    // "10x" fails. The value <= 0 test rejects zero and negative numbers. For the unsigned seed
    // only zero remains to reject, because a minus sign already fails the parse.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0)
        bad(option + " needs a positive number, not \"" + text + "\"");
    return value;
}

// Runs longer than this are surely a typing error; the limit keeps the
// emulated time far inside what the run loop can count.
constexpr double maxseconds = 1e6;

// A length of time: finite, and at least one time unit of the machine.
double parseseconds(const std::string& option, const std::string& text)
{
    // "0" and "-1" already fail the positive-number check with its general message. "inf" and
    // "nan" get past that check and are caught here by isfinite. "1e7" is refused as being over
    // maxseconds.
    double seconds = parsenumber<double>(option, text);
    if (!std::isfinite(seconds) || seconds < 1e-6 || seconds > maxseconds)
        bad(option + " needs a number of seconds from 0.000001 to 1000000, not \"" + text + "\"");
    return seconds;
}

std::pair<int, int> parsetilt(const std::string& text)
{
    int x = -1, y = -1;
    size_t comma = text.find(',');
    if (comma != std::string::npos) {
        auto first = std::from_chars(text.data(), text.data() + comma, x);
        auto second = std::from_chars(text.data() + comma + 1, text.data() + text.size(), y);
        // Each number must fill its side of the comma exactly. "10,20" gives {10, 20}, while
        // "10,20,30" stops the second parse at the extra comma and is refused, as is an empty
        // side.
        bool whole = first.ptr == text.data() + comma && second.ptr == text.data() + text.size();
        if (whole && first.ec == std::errc() && second.ec == std::errc() && x >= 0 && x <= 511 && y >= 0 && y <= 511)
            return {x, y};
    }
    // Reached both when there is no comma and when either number is bad or out of range.
    bad("--tilt takes X,Y with each from 0 to 511, not \"" + text + "\"");
}

// Maps a model name to the SystemMode constants from base/settings.h, with "auto" becoming
// systemautogbc. Names must match exactly, so "DMG" is refused.
int parsemodel(const std::string& text)
{
    if (text == "auto")
        return systemautogbc;
    if (text == "dmg")
        return systemdmg;
    if (text == "cgb")
        return systemgbc;
    if (text == "sgb")
        return systemsgb;
    bad("--model takes auto, dmg, cgb or sgb, not \"" + text + "\"");
}

}  // namespace

theadlessoptions parseheadlessoptions(const std::vector<std::string>& args)
{
    theadlessoptions options;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        // Consumes the next argument by advancing i, so the loop does not see it again. The value
        // is taken as is, so "--frames --seconds" hands "--seconds" to the number parser, which
        // refuses it.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                bad(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--model") {
            options.systemmode = parsemodel(value());
        } else if (arg == "--frames") {
            options.frames = parsenumber<long>(arg, value());
        } else if (arg == "--seconds") {
            options.seconds = parseseconds(arg, value());
        } else if (arg == "--screenshot") {
            options.screenshot = value();
        } else if (arg == "--screenshot-border") {
            options.screenshotborder = value();
        } else if (arg == "--compare") {
            options.compare = value();
        } else if (arg == "--wav") {
            options.wav = value();
        } else if (arg == "--serial") {
            options.serial = true;
        } else if (arg == "--verdict") {
            options.verdict = true;
        } else if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--battery") {
            options.battery = true;
        } else if (arg == "--cheat") {
            // normalizecode returns an empty string when it rejects a code, and the message
            // carries whatever it put in reason. An accepted code is stored in the form it
            // returns, one entry per --cheat.
            const std::string& typed = value();
            std::string reason;
            std::string code = normalizecode(typed, &reason);
            if (code.empty())
                bad("--cheat \"" + typed + "\" is not a cheat code: " + reason);
            options.cheats.push_back(code);
        } else if (arg == "--tilt") {
            options.tilt = parsetilt(value());
        } else if (arg == "--link-listen") {
            options.linklisten = value();
        } else if (arg == "--link-connect") {
            options.linkconnect = value();
        } else if (arg == "--link-timeout") {
            options.linktimeout = parseseconds(arg, value());
        } else if (arg == "--debug") {
            options.debug = true;
        } else if (arg == "--debug-script") {
            options.debugscript = value();
        } else if (arg == "--trace") {
            options.trace = value();
        } else if (arg == "--load-state") {
            options.loadstate = value();
        } else if (arg == "--save-state") {
            options.savestate = value();
        } else if (arg == "--seed") {
            const std::string& text = value();
            // "clock" only sets seedfromclock and leaves seed at its default of 1. Any other text
            // must be a nonzero number.
            if (text == "clock")
                options.seedfromclock = true;
            else
                options.seed = parsenumber<uint64_t>(arg, text);
        } else if (arg == "--ini") {
            options.ini = value();
        } else if (arg == "--set") {
            const std::string& pair = value();
            // Splits at the first '=', so "a=b=c" gives key a and value "b=c", and "key=" gives an
            // empty value. The pair is refused only when '=' is missing or comes first.
            size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                bad("--set takes KEY=VALUE, not \"" + pair + "\"");
            options.settings.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else if (arg.size() > 1 && arg[0] == '-') {
            bad("unknown option " + arg);
        } else if (options.rom.empty()) {
            options.rom = arg;
        } else {
            bad("only one ROM can be run, got \"" + options.rom + "\" and \"" + arg + "\"");
        }
    }
    // Checked after the loop, so the order in which the options appear does not matter.
    if (!options.compare.empty() && options.verdict)
        bad("--compare and --verdict cannot be used together");
    if (!options.linklisten.empty() && !options.linkconnect.empty())
        bad("--link-listen and --link-connect cannot be used together");
    // Both are optionals, so this tests whether each was given, not its value.
    if (options.frames && options.seconds)
        bad("--frames and --seconds cannot be used together");
    // --help and --version may stand alone without a ROM.
    if (options.rom.empty() && !options.help && !options.version)
        bad("no ROM given");
    return options;
}
