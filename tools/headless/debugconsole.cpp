/*
 * Runs a text debugger for the headless runner: lines come from an optional script file, then from
 * the user through a line editor or a plain stream, and each is split into a command word and
 * arguments and dispatched to methods working on owncore (breakpoints, evaluation, profiler), view
 * (memory reads and disassembly), editor (memory and ROM edits) and tracer. start prompts before
 * the run, breakloop each time the core stops, and finish after the run ends; commands that start
 * execution or quit return true, which ends commandloop so the machine can go on. A SIGINT handler
 * only sets flags that frameended and readline poll: one Ctrl+C breaks in or cancels a prompt
 * read, two within a second quit. Held buttons live in held and reach the joypad through
 * applyheld, while press and frames counts run down in frameended.
 */
#include "tools/headless/debugconsole.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "base/settings.h"
#include "core/gb.h"

namespace {

// Strips spaces, tabs, CR and LF from both ends; an empty or all-blank text returns an empty
// string instead of taking substr from npos.
std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The first word and the trimmed rest.
std::pair<std::string, std::string> splitword(const std::string& text)
{
    // Example: "  break 0150 if A=1 " gives {"break", "0150 if A=1"}; a single word gives that
    // word and an empty rest.
    std::string t = trim(text);
    size_t blank = t.find_first_of(" \t");
    if (blank == std::string::npos)
        return {t, {}};
    return {t.substr(0, blank), trim(t.substr(blank + 1))};
}

// Every parse error is thrown as runtime_error, which command catches and prints, so a bad line
// never ends the loop.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Always four upper-case hex digits of the low 16 bits: 0x1C000 prints as "C000"; callers take
// substr(2) to show a bank as two digits, e.g. bank 3 as "03".
std::string hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// Ctrl+C, as the signal handler leaves it for the console.
volatile std::sig_atomic_t interruptpending = 0;
// Set when a second Ctrl+C comes within a second of the one before; frameended and readline then
// end the console instead of breaking in.
volatile std::sig_atomic_t interruptquit = 0;
// Monotonic time of the last Ctrl+C in seconds; starting at -10 keeps the first press from ever
// counting as the second of a pair.
double lastinterrupt = -10;

// Only records the press for later polling. Example: presses at 5.2 s and 5.9 s set interruptquit,
// presses at 5.2 s and 6.4 s only interruptpending.
void oninterrupt(int)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    if (seconds - lastinterrupt < 1.0)
        interruptquit = 1;
    lastinterrupt = seconds;
    interruptpending = 1;
}

// A count of frames or lines: decimal, unlike addresses.
long decimalcount(const std::string& text, const std::string& what)
{
    size_t used = 0;
    long value = 0;
    try {
        // used counts the characters stol consumed; stol throws on text with no number or one too
        // large for long, and the catch turns that into used = 0.
        value = std::stol(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // Rejects trailing text, zero and negatives: "12x" consumes 2 of 3 characters and fails, as do
    // "0" and "-3".
    if (used != text.size() || value <= 0)
        fail(what + " is a decimal count, not \"" + text + "\"");
    return value;
}

// One help entry: name is the long command name that help COMMAND matches, usage the synopsis
// plain help lists, text the one-line explanation.
struct thelp {
    const char* name;
    const char* usage;
    const char* text;
};

// Plain help prints the usage lines in this order.
const thelp helptexts[] = {
    {"break", "break|b PLACE [if CONDITION]", "stop before the instruction at PLACE: an address, BANK:ADDRESS or a label"},
    {"watch", "watch r|w|rw|x PLACE[-PLACE] [if CONDITION]", "stop before a read, write or fetch of those addresses"},
    {"list", "list", "the breakpoints and watches with their numbers"},
    {"delete", "delete NUMBER", "remove the breakpoint or watch of that number (see list)"},
    {"continue", "continue|c", "run until something stops the program (Ctrl+C breaks in)"},
    {"step", "step|s", "one instruction; into calls and interrupt handlers"},
    {"next", "next|n", "one line: over calls and RSTs, out of a backward loop"},
    {"finish", "finish", "run until the current routine returns"},
    {"until", "until PLACE", "run until PLACE is reached"},
    {"regs", "regs", "registers, flags, banks, IME, halted and double speed"},
    {"set", "set REG=VALUE", "change a register (A..L, F, AF..HL, SP, PC)"},
    {"print", "print|p EXPRESSION", "the value of an expression: registers, (address), labels"},
    {"mem", "mem|x PLACE [COUNT]", "a hex dump, 40 bytes unless COUNT says"},
    {"disasm", "disasm [PLACE [LINES]]", "disassembly from PLACE, the current instruction by default"},
    {"backtrace", "backtrace|bt", "the calls, RSTs and interrupts that led here"},
    {"trace", "trace FILE [N] | trace off", "write each executed instruction to FILE, N lines at most (decimal)"},
    {"poke", "poke ADDRESS VALUE", "write a byte"},
    {"asm", "asm PLACE INSTRUCTION[;INSTRUCTION...]", "assemble into memory"},
    {"fill", "fill FIRST LAST VALUE", "fill memory with a byte"},
    {"copy", "copy PLACE COUNT", "bytes as text to copy"},
    {"dump", "dump FILE START SIZE", "save memory to a file"},
    {"saveasm", "saveasm FILE START SIZE", "save a disassembly to a file"},
    {"saverom", "saverom FILE", "save the ROM with the changes made to it"},
    {"fixchecksums", "fixchecksums", "correct the header and global checksums"},
    {"search", "search TEXT", "find TEXT in the disassembly from the current instruction"},
    {"insert", "insert PLACE COUNT", "shift the ROM up, opening COUNT bytes"},
    {"erase", "erase PLACE COUNT", "shift the ROM down over COUNT bytes"},
    {"profile", "profile on|break|off|clear|show", "the execution profiler"},
    {"press", "press BUTTONS [FRAMES]", "hold buttons (a,b,select,start,right,left,up,down); with FRAMES run that many frames, let go and stop"},
    {"release", "release BUTTONS", "let go of buttons"},
    {"frames", "frames N", "run N frames (decimal) and stop"},
    {"reload", "reload", "load the ROM file again with a reset; breakpoints stay, label ones follow their label"},
    {"help", "help [COMMAND]", "this list, or one command"},
    {"quit", "quit", "end the program"},
};

// The short forms users of other debuggers type.
std::string longname(const std::string& name)
{
    // Only these aliases are mapped; any other word, known or not, passes through unchanged so
    // runcommand can handle or reject it.
    static const std::pair<const char*, const char*> shortnames[] = {
        {"b", "break"}, {"c", "continue"}, {"s", "step"}, {"n", "next"}, {"p", "print"}, {"x", "mem"}, {"bt", "backtrace"},
    };
    for (const auto& [brief, full] : shortnames)
        if (name == brief)
            return full;
    return name;
}

// Parses button names separated by commas or plus signs, case-insensitively, into a mask whose
// bits follow the order of names: "A+up" gives bit 4 | bit 2 = 0x14.
uint32_t buttonmask(const std::string& text)
{
    static const char* const names[] = {"right", "left", "up", "down", "a", "b", "select", "start"};
    uint32_t mask = 0;
    size_t start = 0;
    // Admitting start == size makes a trailing separator, as in "a,", yield an empty name that
    // fails instead of being ignored.
    while (start <= text.size()) {
        size_t end = text.find_first_of(",+", start);
        std::string name = trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        auto found = std::find_if(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
        if (found == std::end(names))
            fail("unknown button \"" + name + "\": a, b, select, start, right, left, up or down");
        // The bit index is the position in names, and applyheld sends bit n of held as joypad bit
        // n.
        mask |= 1u << (found - std::begin(names));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return mask;
}


}  // namespace

// The tracer, view and editor all work on owncore, and the editor also on view, so edits and
// disassembly see the same machine.
tdebugconsole::tdebugconsole(std::istream& input, std::ostream& output)
    : tracer(owncore), input(input), out(output), view(owncore), editor(owncore, view)
{
}

// Routes Ctrl+C to oninterrupt instead of the default termination, so the console decides what a
// press means.
void tdebugconsole::catchinterrupts()
{
    struct sigaction action {};
    action.sa_handler = oninterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // a read at the prompt returns, so a second Ctrl+C can end the program there
    sigaction(SIGINT, &action, nullptr);
}

// A double Ctrl+C only sets quit; a single one consumes the flag, cancels any running frame count
// and asks for a user break; otherwise a positive framesleft counts down by one.
void tdebugconsole::frameended()
{
    if (interruptquit) {
        quit = true;
        return;
    }
    if (interruptpending) {
        interruptpending = 0;
        framesleft = 0;
        out << "interrupted\n";
        breaknext(breakuser);
        return;
    }
    if (framesleft > 0 && --framesleft == 0) {
        // Only the buttons held for the count are let go; buttons held by a plain press stay down.
        // Example: "press a 3" releases a and breaks on the third call.
        held &= ~pressfor;
        pressfor = 0;
        applyheld();
        breaknext(breakuser);
    }
}

// Writes all eight bits of held through setjoybit, cleared bits too, so the joypad state follows
// held exactly.
void tdebugconsole::applyheld()
{
    for (int bit = 0; bit < 8; bit++)
        gb->setjoybit(0, bit, (held >> bit) & 1);
}

tdebugconsole::~tdebugconsole() = default;

void tdebugconsole::setscript(const std::string& path)
{
    // The script is opened at once so a bad path fails here; readline takes its lines before any
    // typed input.
    auto file = std::make_unique<std::ifstream>(path);
    if (!*file)
        throw std::invalid_argument("cannot read debugger script " + path);
    script = std::move(file);
}

bool tdebugconsole::readline(std::string& line, bool& fromuser)
{
    // Script lines are never marked as typed, so a blank script line does not repeat the last
    // step.
    fromuser = false;
    if (script) {
        if (std::getline(*script, line))
            return true;
        // Once the script runs out it is dropped for good and typed input follows.
        script.reset();
    }
    fromuser = true;
    for (;;) {
        if (readtyped(line))
            return true;
        // Ctrl+C at the prompt cuts the read short: once is nothing, twice
        // within a second ends the program.
        if (!interruptpending || interruptquit)
            return false;
        // A single Ctrl+C: the flag is consumed and the fail and EOF state left by the cut-short
        // read is cleared on both the C++ stream and stdin so the next read can wait again.
        interruptpending = 0;
        input.clear();
        std::clearerr(stdin);
        out << "\n";
    }
}

// False at the end of the input or when a signal cut the read short.
bool tdebugconsole::readtyped(std::string& line)
{
    if (lineeditor) {
        out << std::flush;
        tlineeditor::tresult result = lineeditor->read("(rux) ", line);
        if (result == tlineeditor::endofinput)
            out << "\n";  // Ctrl+D leaves the cursor after the prompt
        return result == tlineeditor::gotline;
    }
    // Without a line editor the prompt is printed only when interactive, so piped runs carry no
    // prompts in their output.
    if (interactive)
        out << "(rux) " << std::flush;
    return static_cast<bool>(std::getline(input, line));
}

// Reads and runs commands until one returns true or the input ends, which also sets quit.
void tdebugconsole::commandloop()
{
    std::string line;
    bool fromuser = false;
    while (!quit) {
        if (!readline(line, fromuser)) {
            quit = true;
            break;
        }
        // An empty typed line becomes laststep, so pressing Enter after "next" steps again; if
        // nothing was stepped yet laststep is empty and command skips it.
        if (fromuser && trim(line).empty())
            line = laststep;
        if (command(line))
            break;
    }
    // A Ctrl+C left pending when the loop ends is dropped, so it does not stop the run the command
    // just started.
    interruptpending = 0;
    out << std::flush;
}

void tdebugconsole::start()
{
    // The syntax choice comes from the settings before the disassembly tables are built, and the
    // prompt comes before anything runs.
    owncore.rgbdssyntax = activesettings.DebugRgbdsSyntax;
    view.buildtables(false, false, owncore.rgbdssyntax);
    commandloop();
}

void tdebugconsole::finish()
{
    // After a quit nothing more is prompted; otherwise ended makes every command that runs code
    // fail while inspection commands still work.
    if (quit)
        return;
    ended = true;
    out << "run ended\n";
    commandloop();
}

void tdebugconsole::breakloop(const std::string& text, int)
{
    // With silent set a stop neither prints nor prompts and execution goes straight on.
    if (silent)
        return;
    if (!quit) {
        showstop(text);
        commandloop();
    }
    if (quit) {
        // Let the rest of the frame run free; the runner stops after it.
        // An undefined opcode would stop it again and again.
        owncore.noinvalidbreak = true;
        owncore.clearbreakpoints();
        owncore.clearaccessbreakpoints();
        owncore.setkeepcallstack(false);
        tracer.stop();
        gb->debugmode = false;
        resume();
        return;
    }
    // held is applied again before returning, so the joypad matches it when execution goes on.
    applyheld();
}

void tdebugconsole::showstop(const std::string& text)
{
    // Prints the reason, whether the CPU is halted, the breakpoint or watch that fired, a trace
    // error once (it is cleared after), and the disassembled current instruction.
    out << "stopped" << (text.empty() ? "" : ": " + text) << (owncore.halted() ? " (CPU halted)" : "") << "\n";
    showhit();
    if (!tracer.error.empty()) {
        out << "trace stopped: " << tracer.error << "\n";
        tracer.error.clear();
    }
    out << disasmline(static_cast<uint16_t>(owncore.curpc)) << "\n";
}

// Example: 0150 with a symbol Main in that bank gives "0150 Main"; without a symbol just "0150".
std::string tdebugconsole::placetext(int32_t bank, uint16_t addr)
{
    std::string text = hex4(addr);
    if (const tsymbols::tsymbol* symbol = owncore.symbols.at(bank, addr))
        text += " " + symbol->name;
    return text;
}

// Which breakpoint fired, and for a watch what the access was.
void tdebugconsole::showhit()
{
    const tbreakhit& hit = owncore.lasthit;
    // A hit with id 0 prints nothing; listbreakpoints likewise skips entries with id 0.
    if (hit.id == 0)
        return;
    if (!hit.access) {
        out << "breakpoint " << hit.id << " at " << placetext(owncore.codebank(static_cast<uint16_t>(owncore.curpc)),
                                                                static_cast<uint16_t>(owncore.curpc)) << "\n";
        return;
    }
    const auto& hexbyte = view.tables.hexbyte;
    out << "watch " << hit.id << ": " << (hit.write ? "write " : hit.execute ? "fetch " : "read ")
        << placetext(owncore.accessbank(hit.address), hit.address);
    // A write shows old and new value, as "watch 2: write C000 00 -> 3F"; a read or fetch shows
    // only the value.
    if (hit.write)
        out << " " << hexbyte[hit.oldvalue] << " -> " << hexbyte[hit.value] << "\n";
    else
        out << " = " << hexbyte[hit.value] << "\n";
}

std::string tdebugconsole::disasmline(uint16_t address)
{
    // The view is refreshed from the machine and its lines built around address before the lookup,
    // so the text shows current memory.
    view.followmachine();
    view.buildlinesat(address);
    return view.linetext(view.lineof(address));
}

bool tdebugconsole::command(const std::string& line)
{
    std::string text = trim(line);
    // Blank lines and lines starting with # do nothing and leave the loop running.
    if (text.empty() || text[0] == '#')
        return false;
    // In non-interactive mode each command is echoed after "> " so a log shows what ran before its
    // output.
    if (!interactive)
        out << "> " << text << "\n";
    auto [name, rest] = splitword(text);
    // Any exception from a command is printed as an error and returns false, keeping the console
    // at the prompt.
    try {
        return runcommand(name, rest);
    } catch (const std::exception& error) {
        out << "error: " << error.what() << "\n";
        return false;
    }
}

bool tdebugconsole::runcommand(const std::string& shortname, const std::string& rest)
{
    const std::string name = longname(shortname);
    // Only these three become laststep, the command an empty typed line repeats.
    if (name == "step" || name == "next" || name == "finish")
        laststep = name;
    // Commands that execute code fail once finish has set ended.
    auto running = [this]() {
        if (ended)
            fail("the run has ended");
    };
    // Rejects arguments for commands that take none, so a typo such as "list 3" is reported
    // instead of ignored.
    auto noargs = [&]() {
        if (!rest.empty())
            fail(name + " takes no arguments");
    };
    if (name == "break") {
        addbreak(rest);
    } else if (name == "watch") {
        addwatch(rest);
    } else if (name == "delete") {
        if (rest.empty())
            fail("delete needs the number of a breakpoint or watch (see list)");
        int64_t id = owncore.evaluatenumber(rest);
        if (!owncore.deletebyid(static_cast<int32_t>(id)))
            fail("no breakpoint " + rest);
        owncore.rebuildwatches();
    } else if (name == "list") {
        noargs();
        listbreakpoints();
    } else if (name == "continue") {
        noargs();
        running();
        // Every branch that lets the machine run returns true so commandloop exits and execution
        // proceeds.
        run();
        return true;
    } else if (name == "step") {
        noargs();
        running();
        trace();
        return true;
    } else if (name == "next") {
        noargs();
        running();
        runtonextline();
        return true;
    } else if (name == "finish") {
        noargs();
        running();
        stepout();
        return true;
    } else if (name == "until") {
        running();
        tlocation where = location(rest);
        runtocursor(where.addr, where.bank);
        return true;
    } else if (name == "regs") {
        noargs();
        regs();
    } else if (name == "print") {
        if (rest.find(':') != std::string::npos)  // BANK:label
            out << owncore.evaluate("$" + hex4(location(rest).addr)) << "\n";
        else
            out << owncore.evaluate(rest) << "\n";
    } else if (name == "mem") {
        mem(rest);
    } else if (name == "disasm") {
        disasm(rest);
    } else if (name == "poke") {
        poke(rest);
    } else if (name == "asm") {
        asmcommand(rest);
    } else if (name == "set") {
        setregister(rest);
    } else if (name == "profile") {
        profile(rest);
    } else if (name == "fill") {
        auto [first, more] = splitword(rest);
        auto [last, value] = splitword(more);
        // Both ends go through address, so a BANK: prefix switches the view to that bank before
        // filling.
        uint16_t from = address(first), to = address(last);
        int64_t byte = owncore.evaluatenumber(value);
        if (byte < 0 || byte > 0xFF)
            fail("fill needs FIRST LAST VALUE with a byte value");
        // The fill byte is stored in editor.erasevalue and stays set there after the command.
        editor.erasevalue = static_cast<uint8_t>(byte);
        editor.fill(from, to);
    } else if (name == "copy") {
        auto [where, count] = splitword(rest);
        view.followmachine();
        // The count is checked by countof before copytext reads that many bytes.
        out << editor.copytext(address(where), countof(count)) << "\n";
    } else if (name == "dump" || name == "saveasm") {
        auto [file, more] = splitword(rest);
        auto [start, size] = splitword(more);
        if (file.empty() || size.empty())
            fail(name + " needs FILE START SIZE");
        view.followmachine();
        // The count is checked before the start address is parsed, so a bad SIZE fails without
        // switching the view's bank.
        uint32_t bytes = countof(size);
        uint16_t from = address(start);
        const std::string target = file;  // a lambda may not capture a structured binding before clang 16
        writing([&] { name == "dump" ? editor.savedump(target, from, bytes) : editor.saveasm(target, from, bytes); });
    } else if (name == "saverom") {
        if (rest.empty())
            fail("saverom needs a file name");
        // Going through writing marks writefailed when saving the ROM throws.
        writing([&] { editor.saverom(rest); });
    } else if (name == "fixchecksums") {
        noargs();
        view.followmachine();
        editor.fixchecksums();
    } else if (name == "search") {
        if (rest.empty())
            fail("search needs a text");
        view.followmachine();
        view.buildlines();
        // The search starts at the line of the current instruction and returns a negative line
        // when nothing matches.
        int32_t line = editor.search(rest, view.lineof(static_cast<uint16_t>(owncore.curpc)));
        if (line < 0)
            fail("not found: " + rest);
        out << view.linetext(line) << "\n";
    } else if (name == "insert" || name == "erase") {
        auto [where, count] = splitword(rest);
        view.followmachine();
        // The count goes to editor.insertsize and stays set there for later edits.
        editor.insertsize = countof(count);
        if (name == "insert")
            editor.insert(address(where));
        else
            editor.erase(address(where));
    } else if (name == "syntax") {
        syntax(rest);
    } else if (name == "backtrace") {
        noargs();
        backtrace();
    } else if (name == "trace") {
        tracecommand(rest);
    } else if (name == "help") {
        help(rest);
    } else if (name == "press" || name == "release") {
        press(rest, name == "press");
        // Press with a frame count resumes at once; a plain press or release only changes held and
        // stays at the prompt.
        if (name == "press" && framesleft > 0) {
            running();
            run();
            return true;
        }
    } else if (name == "frames") {
        running();
        // Starts the countdown that frameended decrements; at zero it breaks back to the prompt.
        framesleft = decimalcount(rest, "frames");
        run();
        return true;
    } else if (name == "reload") {
        noargs();
        reload();
    } else if (name == "quit") {
        noargs();
        quit = true;
        return true;
    } else {
        fail("unknown command " + name + " (help lists them)");
    }
    return false;
}

tdebugconsole::tlocation tdebugconsole::location(const std::string& raw)
{
    // Parses a PLACE and rejects a bank that checkrombank refuses; callers treat a bank below 0 as
    // none given.
    tlocation where = owncore.parselocation(raw);
    owncore.checkrombank(where);
    return where;
}

// Checked before narrowing, so that 100000000 is not taken as 0.
uint32_t tdebugconsole::countof(const std::string& text)
{
    int64_t value = owncore.evaluatenumber(trim(text));
    if (value < 0 || static_cast<uint64_t>(value) > tmemoryeditor::maxcount)
        fail("count out of range: " + trim(text) + " (at most 10000, the 64 KiB address space)");
    return static_cast<uint32_t>(value);
}

void tdebugconsole::writing(const std::function<void()>& write)
{
    // Marks writefailed when a file-writing command throws, then rethrows so command still prints
    // the error.
    try {
        write();
    } catch (const std::exception&) {
        writefailed = true;
        throw;
    }
}

// An address in the mapped memory: "BANK:" shows that bank to the
// commands that read through the view.
uint16_t tdebugconsole::address(const std::string& text)
{
    tlocation where = location(text);
    view.followmachine();
    if (where.bank >= 0)
        view.showbank(where.addr, where.bank);
    return where.addr;
}

void tdebugconsole::addbreak(const std::string& rest)
{
    std::string where = rest, condition;
    // The condition is split at the first " if " and parsed into probe before anything is added,
    // so an invalid condition leaves no breakpoint behind.
    size_t at = rest.find(" if ");
    if (at != std::string::npos) {
        where = rest.substr(0, at);
        condition = trim(rest.substr(at + 4));
    }
    tlocation place = location(where);
    tbreakpoint probe;
    std::string why;
    if (!condition.empty() && !owncore.parsecondition(condition, probe, why))
        fail("invalid condition " + condition + ": " + why);
    tbreakpoint& bp = owncore.addbreakpoint();
    if (!condition.empty())
        bp = probe;
    bp.addr = place.addr;
    bp.bank = place.bank;
    bp.reason = breakbreakpoint;
    bp.label = place.label;
    bp.labeloffset = place.labeloffset;
    // Breakpoints and watches draw ids from the same owncore.nextid, so delete can take either by
    // number.
    bp.id = owncore.nextid++;
    owncore.updateexecmap();
    // Example: "break 3:4000" prints "breakpoint N at 03:4000" followed by any label there.
    out << "breakpoint " << bp.id << " at " << (place.bank >= 0 ? hex4(place.bank).substr(2) + ":" : "")
        << placetext(place.bank, place.addr) << (condition.empty() ? "" : " if " + owncore.conditiontext(bp)) << "\n";
}

void tdebugconsole::addwatch(const std::string& rest)
{
    auto [mode, more] = splitword(rest);
    std::string range = more, condition;
    size_t at = more.find(" if ");
    if (at != std::string::npos) {
        range = more.substr(0, at);
        condition = trim(more.substr(at + 4));
    }
    // Only r, w, rw and x are accepted; x watches fetches and cannot be combined with r or w.
    bool read = mode == "r" || mode == "rw";
    bool write = mode == "w" || mode == "rw";
    bool execute = mode == "x";
    if (!read && !write && !execute)
        fail("watch takes r, w, rw or x, not \"" + mode + "\"");
    size_t dash = range.find('-');
    tlocation lo = location(dash == std::string::npos ? range : range.substr(0, dash));
    // Example: "w C000-C0FF if A=0" watches C000 to C0FF for writes; a single PLACE watches one
    // address.
    tlocation hi = dash == std::string::npos ? lo : location(range.substr(dash + 1));
    // Only the addresses are compared; the banks of the two ends are not.
    if (hi.addr < lo.addr)
        fail("the range ends before it starts");
    std::shared_ptr<tbreakpoint> test;
    if (!condition.empty()) {
        test = std::make_shared<tbreakpoint>();
        std::string why;
        if (!owncore.parsecondition(condition, *test, why))
            fail("invalid condition " + condition + ": " + why);
    }
    taccessbreakpoint& bp = owncore.addaccessbreakpoint();
    bp.addrlo = lo.addr;
    bp.addrhi = hi.addr;
    // Bank limits are set only when the low end names a bank; the high end then takes lo's bank
    // unless it names its own.
    if (lo.bank >= 0) {
        bp.banklo = lo.bank;
        bp.bankhi = hi.bank >= 0 ? hi.bank : lo.bank;
    }
    bp.breakonread = read;
    bp.breakonwrite = write;
    bp.breakonexecute = execute;
    bp.conditionbp = test;
    bp.label = lo.label;
    bp.labeloffset = lo.labeloffset;
    bp.condition = test ? owncore.conditiontext(*test) : "";
    bp.id = owncore.nextid++;
    owncore.rebuildwatches();  // also arms the OAM DMA replay for the new watch
    out << "watch " << bp.id << " " << mode << " " << placetext(bp.banklo, static_cast<uint16_t>(bp.addrlo));
    if (bp.addrhi != bp.addrlo)
        out << " - " << placetext(bp.banklo, static_cast<uint16_t>(bp.addrhi));
    out << (bp.condition.empty() ? "" : " if " + bp.condition) << "\n";
}

void tdebugconsole::listbreakpoints()
{
    bool any = false;
    for (auto& bp : owncore.breakpoints) {
        if (bp->id == 0)
            continue;
        any = true;
        out << bp->id << " break " << (bp->bank >= 0 ? hex4(bp->bank).substr(2) + ":" : "") << placetext(bp->bank, bp->addr);
        if (bp->kind == bpcondition)
            out << " if " << owncore.conditiontext(*bp);
        out << (bp->disabled ? " (disabled)" : "") << "\n";
    }
    for (auto& bp : owncore.accessbreakpoints) {
        if (bp->id == 0)
            continue;
        any = true;
        // The mode letters are the ones watch accepts: x first, then rw, r, and otherwise w.
        std::string mode = bp->breakonexecute ? "x" : bp->breakonread && bp->breakonwrite ? "rw" : bp->breakonread ? "r" : "w";
        out << bp->id << " watch " << mode << " " << placetext(bp->banklo, static_cast<uint16_t>(bp->addrlo));
        if (bp->addrhi != bp->addrlo)
            out << " - " << placetext(bp->banklo, static_cast<uint16_t>(bp->addrhi));
        out << (bp->condition.empty() ? "" : " if " + bp->condition) << (bp->disabled ? " (disabled)" : "") << "\n";
    }
    if (!any)
        out << "no breakpoints\n";
}

void tdebugconsole::regs()
{
    const tgbcpu& cpu = gb->cpu;
    char text[96];
    // AF is rebuilt from A and the four flag fields, and PC shows owncore.curpc rather than the
    // CPU's own PC.
    uint16_t af = static_cast<uint16_t>(cpu.A << 8 | cpu.zf << 7 | cpu.nf << 6 | cpu.hf << 5 | cpu.cf << 4);
    std::snprintf(text, sizeof text, "AF=%04X BC=%04X DE=%04X HL=%04X SP=%04X PC=%04X %c%c%c%c", af, cpu.bc(),
                  cpu.de(), cpu.hl(), cpu.SP, owncore.curpc & 0xFFFF, cpu.zf ? 'Z' : '-', cpu.nf ? 'N' : '-',
                  cpu.hf ? 'H' : '-', cpu.cf ? 'C' : '-');
    out << text << "\n";
    // ROM and SRAM banks print in hex, WRAM and VRAM banks in decimal, each as accessbank reports
    // it for an address inside that area.
    std::snprintf(text, sizeof text, "ROM=%02X SRAM=%02X WRAM=%d VRAM=%d IME=%d", owncore.accessbank(0x4000) & 0xFFFF,
                  owncore.accessbank(0xA000) & 0xFF, owncore.accessbank(0xD000), owncore.accessbank(0x8000), cpu.IME ? 1 : 0);
    out << text << (cpu.HALT ? " halted" : "") << (gb->doublespeed ? " double-speed" : "") << "\n";
}

void tdebugconsole::backtrace()
{
    for (const std::string& line : owncore.backtrace())
        out << line << "\n";
}

void tdebugconsole::tracecommand(const std::string& rest)
{
    auto [file, count] = splitword(rest);
    if (file.empty())
        fail("trace needs a FILE and a number of lines, or off");
    if (file == "off") {
        if (!tracer.on())
            fail("no trace is being written");
        // "trace off" reports how many lines went to which file before stopping; with no trace
        // running it fails.
        out << tracer.written << " lines written to " << tracer.path << "\n";
        tracer.stop();
        return;
    }
    // Without N the tracer is started with 0.
    tracer.start(file, count.empty() ? 0 : decimalcount(count, "the number of lines"));
    // The instruction stopped at has been checked already and runs next.
    if (inbreak && !ended)
        owncore.traceinstruction();
    out << "tracing to " << file << "\n";
}

void tdebugconsole::help(const std::string& rest)
{
    if (rest.empty()) {
        for (const thelp& entry : helptexts)
            out << "  " << entry.usage << "\n";
        out << "PLACE: an address (hex), BANK:ADDRESS or a label of the .sym file. An empty line repeats step, next or finish.\n";
        return;
    }
    // Short forms work here too, so "help bt" shows backtrace.
    const std::string name = longname(rest);
    for (const thelp& entry : helptexts)
        if (name == entry.name) {
            out << entry.usage << "\n  " << entry.text << "\n";
            return;
        }
    fail("no command " + rest);
}

void tdebugconsole::press(const std::string& rest, bool down)
{
    auto [buttons, frames] = splitword(rest);
    if (buttons.empty())
        fail(std::string(down ? "press" : "release") + " needs buttons: a, b, select, start, right, left, up, down");
    uint32_t mask = buttonmask(buttons);
    // A frame count is taken only with press; release with one fails before any button changes.
    if (!down && !frames.empty())
        fail("release takes no frame count");
    long count = frames.empty() ? 0 : decimalcount(frames, "the number of frames");
    // The buttons change at once. Example: "press a 2" holds a, sets pressfor to a's bit and
    // framesleft to 2, and runcommand then runs.
    held = down ? held | mask : held & ~mask;
    applyheld();
    if (count) {
        pressfor = mask;
        framesleft = count;
    }
}

void tdebugconsole::reload()
{
    // reloadrom is a callback; when none is set there is nothing to reload.
    if (!reloadrom)
        fail("there is no ROM file to reload");
    std::string warning = reloadrom();
    if (!warning.empty())
        out << warning << "\n";
    // After the reset the same breakout flag is set as after poke, asm and set, and curpc follows
    // the CPU's new PC.
    gb->cpu.breakout = true;
    owncore.curpc = gb->cpu.PC;
    out << "reloaded " << loadedrom << "\n";
}

void tdebugconsole::mem(const std::string& rest)
{
    auto [where, count] = splitword(rest);
    tlocation place = location(where);
    // COUNT defaults to 0x40 bytes and must lie in 1 to 0x10000.
    int64_t bytes = count.empty() ? 0x40 : owncore.evaluatenumber(count);
    if (bytes <= 0 || bytes > 0x10000)
        fail("mem shows 1 to 10000 bytes");
    view.followmachine();
    if (place.bank >= 0)
        view.showbank(place.addr, place.bank);
    for (int64_t row = 0; row < bytes; row += 16) {
        // Addresses wrap at 16 bits: "mem FFF8 10" shows FFF8 to FFFF and then 0000 to 0007 in one
        // row of 16.
        uint16_t a = static_cast<uint16_t>(place.addr + row);
        std::string hex, chars;
        for (int64_t i = 0; i < 16 && row + i < bytes; i++) {
            uint8_t v = view.read(static_cast<uint16_t>(a + i));
            hex += " " + view.tables.hexbyte[v];
            // Control bytes, the space and bytes from 0x7F up show as a dot.
            chars += v < 33 || v >= 0x7F ? '.' : static_cast<char>(v);
        }
        padto(hex, 48);
        out << view.addresslabel(a) << " " << hex << "  " << chars << "\n";
    }
}

void tdebugconsole::disasm(const std::string& rest)
{
    auto [where, count] = splitword(rest);
    tlocation place;
    // Without PLACE the disassembly starts at the current instruction and shows 8 lines.
    place.addr = static_cast<uint16_t>(owncore.curpc);
    if (!where.empty())
        place = location(where);
    int64_t lines = count.empty() ? 8 : owncore.evaluatenumber(count);
    if (lines <= 0 || lines > 0x1000)
        fail("disasm shows 1 to 1000 lines");
    view.followmachine();
    if (place.bank >= 0)
        view.showbank(place.addr, place.bank);
    view.buildlinesat(place.addr);
    int32_t first = view.lineof(place.addr);
    int32_t total = static_cast<int32_t>(view.lines().size());
    // The loop stops early at the end of the built lines; label lines are printed in addition and
    // do not count toward LINES.
    for (int32_t line = first; line < first + lines && line < total; line++) {
        std::string label = view.labelof(line);
        if (!label.empty())
            out << label << "\n";
        out << view.linetext(line) << "\n";
    }
}

void tdebugconsole::poke(const std::string& rest)
{
    auto [where, value] = splitword(rest);
    if (value.empty())
        fail("poke needs ADDRESS VALUE");
    uint16_t a = address(where);
    int64_t byte = owncore.evaluatenumber(value);
    // The address is parsed first, so a BANK: prefix has already switched the view when the byte
    // is checked.
    if (byte < 0 || byte > 0xFF)
        fail("a byte is 0 to FF, not " + value);
    editor.pokebyte(a, static_cast<uint8_t>(byte));
    gb->cpu.breakout = true;
}

void tdebugconsole::asmcommand(const std::string& rest)
{
    auto [where, text] = splitword(rest);
    if (text.empty())
        fail("asm needs ADDRESS INSTRUCTION");
    uint16_t a = address(where);
    std::string error;
    // An empty result is an error, using assemble's message when it gave one.
    std::vector<uint8_t> bytes = assemble(text, a, owncore, error);
    if (bytes.empty())
        fail(error.empty() ? "nothing to assemble" : error);
    editor.poke(a, bytes);
    gb->cpu.breakout = true;
    // Prints the address followed by each byte written, so the encoding can be checked.
    out << hex4(a) << ":";
    for (uint8_t b : bytes)
        out << " " << view.tables.hexbyte[b];
    out << "\n";
}

void tdebugconsole::setregister(const std::string& rest)
{
    size_t equals = rest.find('=');
    if (equals == std::string::npos)
        fail("set takes REG=VALUE");
    std::string reg = trim(rest.substr(0, equals));
    for (char& ch : reg)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int64_t value = owncore.evaluatenumber(trim(rest.substr(equals + 1)));
    // A two-letter name is a 16-bit register and any other a byte: a word value above FFFF or a
    // byte value above FF fails.
    bool word = reg.size() == 2;
    if (value < 0 || value > (word ? 0xFFFF : 0xFF))
        fail("value out of range for " + reg);
    tgbcpu& cpu = gb->cpu;
    uint16_t v = static_cast<uint16_t>(value);
    uint8_t b = static_cast<uint8_t>(value);
    if (reg == "A") cpu.A = b;
    else if (reg == "B") cpu.B = b;
    else if (reg == "C") cpu.C = b;
    else if (reg == "D") cpu.D = b;
    else if (reg == "E") cpu.E = b;
    else if (reg == "H") cpu.H = b;
    else if (reg == "L") cpu.L = b;
    else if (reg == "F") { cpu.F = b & 0xF0; unpackflags(cpu); }
    else if (reg == "AF") { cpu.setaf(static_cast<uint16_t>(v & 0xFFF0)); unpackflags(cpu); }
    else if (reg == "BC") cpu.setbc(v);
    else if (reg == "DE") cpu.setde(v);
    else if (reg == "HL") cpu.sethl(v);
    else if (reg == "SP") cpu.SP = v;
    else if (reg == "PC") {
        // Abandons the instruction the CPU is inside, whose first part
        // has no effect yet, and starts afresh at the new address.
        cpu.PC = v;
        cpu.clkopc = 0;
        cpu.cpuquirk = false;
        owncore.curpc = v;
    } else {
        fail("unknown register " + reg);
    }
    // Every change sets breakout, as poke and asm do after editing memory.
    cpu.breakout = true;
}

void tdebugconsole::profile(const std::string& rest)
{
    if (rest == "on" || rest == "break") {
        // on selects profilelogging and break selects profilebreak; show prints the report with an
        // argument of 64.
        owncore.profilerstart(rest == "on" ? profilelogging : profilebreak);
    } else if (rest == "off") {
        owncore.profilerstop();
    } else if (rest == "clear") {
        owncore.profilerclear();
    } else if (rest == "show") {
        out << owncore.profilerreport(64);
    } else {
        fail("profile takes on, break, off, clear or show");
    }
}

void tdebugconsole::syntax(const std::string& rest)
{
    // Switching rebuilds the tables while keeping the current lowercase setting; an empty argument
    // only prints the syntax in use.
    if (rest == "rgbds" || rest == "classic") {
        owncore.rgbdssyntax = rest == "rgbds";
        view.buildtables(view.tables.lowercase, false, owncore.rgbdssyntax);
    } else if (!rest.empty()) {
        fail("syntax takes rgbds or classic, not \"" + rest + "\"");
    }
    out << "syntax " << (owncore.rgbdssyntax ? "rgbds" : "classic") << "\n";
}
