#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/gb.h"
#include "debugger/debuggercore.h"
#include "base/settings.h"
#include "link/gblinkbase.h"
#include "sound/gbsound.h"
#include "video/gbdraw.h"
#include "video/sgb.h"

using tcode = std::vector<uint8_t>;

inline tcode operator+(tcode a, const tcode& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Common instruction sequences for test programs. Times at normal speed:
// a NOP is one machine cycle, 2 units.
namespace op {
inline const tcode spin = {0x18, 0xFE};  // JR -2
// HALT ; JR -3: sleeps again after each wake, for use while no enabled
// request stays pending (HALT would not sleep then).
inline const tcode haltloop = {0x76, 0x18, 0xFD};
inline const tcode haltspin = {0x76, 0x18, 0xFE};  // HALT ; JR -2: sleep until woken, then spin
inline const tcode halt = {0x76};
// PUSH AF never splits, so with SP in 0xA000-0xBFFF it is the probe (two
// writes: F, then A).
inline const tcode pushaf = {0xF5};
inline const tcode clearif = {0xAF, 0xE0, 0x0F};  // XOR A ; LDH (0F),A
inline tcode nops(int count) { return tcode(static_cast<size_t>(count), 0x00); }
inline tcode lda(uint8_t v) { return {0x3E, v}; }                          // LD A,v: 4 units
inline tcode ldh(uint8_t reg, uint8_t v) { return {0x3E, v, 0xE0, reg}; }  // LD A,v ; LDH (reg),A: 10 units
inline tcode ldhread(uint8_t reg) { return {0xF0, reg}; }                  // LDH A,(reg): reads 4 units in
inline tcode ldsp(uint16_t v) { return {0x31, uint8_t(v), uint8_t(v >> 8)}; }
inline tcode ldhl(uint16_t v) { return {0x21, uint8_t(v), uint8_t(v >> 8)}; }
}  // namespace op

// What the emulated hardware is and which program it runs.
enum class thw { dmg, gbc, gbcdmg, sgb };

// A 32 KiB cartridge without mapper or RAM: a valid header, JP 0x0150 at
// 0x0100, `code` at 0x0150, RETI at every interrupt vector unless `extra`
// places code there.
struct trom {
    tcode code;
    uint8_t cgb = 0x00;  // 0x0143
    bool sgb = false;    // 0x0146 = 0x03 and 0x014B = 0x33
    std::vector<std::pair<uint16_t, tcode>> extra;
};
std::vector<uint8_t> makeimage(const trom& rom);
inline trom romof(tcode code, uint8_t cgb = 0x00, bool sgb = false)
{
    trom rom;
    rom.code = std::move(code);
    rom.cgb = cgb;
    rom.sgb = sgb;
    return rom;
}

// One renderer call, with the time it stands for (the machine's clock plus
// the overshoot still in vidtime).
struct tdrawcall {
    char kind;  // 'b' framebegin, 'e' frameend, 's' linestart, 'd' drawline,
                // 'o' drawlcdoff, 'v' vramwrite, 'm' oamwrite, 'p' palwrite, 'i' init
    int arg;    // LY, offset or index
    int32_t time;
    int32_t now;  // the machine's clock alone
    int32_t stat;
};

class trecorddraw : public tgbdraw {
public:
    void linestart(int ly) override { record('s', ly); }
    void drawlcdoff() override { record('o', 0); }
    void init() override { record('i', 0); }
    void framebegin() override { record('b', 0); }
    void frameend() override { record('e', 0); }
    void drawline(int ly) override { record('d', ly); }
    void vramwrite(int bank, int address) override { record('v', bank << 16 | address); }
    void oamwrite(int offset) override { record('m', offset); }
    void palwrite(int index) override { record('p', index); }

    std::vector<tdrawcall> calls(char kind) const;
    // Times of the calls of one kind with argument arg.
    std::vector<int32_t> times(char kind, int arg) const;

    tgb* gb = nullptr;
    std::vector<tdrawcall> log;
    std::function<void(const tdrawcall&)> hook;  // runs inside the call

private:
    void record(char kind, int arg);
};

// The Super Game Boy side as the machine drives it, recorded.
class trecordsgb : public tsgb {
public:
    void joypadwrite(uint8_t value, uint8_t previous) override { joypad.push_back({value, previous}); }
    void linecapture(int ly) override { lines.push_back(ly); }
    void resetsgb() override
    {
        resets++;
        tsgb::resetsgb();
    }
    void setmask(int mask) override { masks.push_back(mask); }

    std::vector<std::pair<uint8_t, uint8_t>> joypad;
    std::vector<int> lines;
    std::vector<int> masks;
    int resets = 0;
};

// A cable whose answers can be scripted and whose calls are recorded.
class tscriptlink : public tgblinkbase {
public:
    bool isconnected() override { return connected; }
    void sendjoypad(int player, int button, bool pressed) override
    {
        sent.push_back({player, button, pressed ? 1 : 0});
    }
    int bittime() override { return bitunits; }
    bool dataarrived() override { return arrived; }
    int shiftbit() override { return bit; }
    void idletick() override { idleticks++; }
    void starttransfer(uint8_t data, bool master, bool fast) override
    {
        starts.push_back({data, master ? 1 : 0, fast ? 1 : 0});
    }
    void canceltransfer() override { cancels++; }

    bool connected = false;
    int bitunits = 0;
    bool arrived = false;
    int bit = 1;
    int idleticks = 0;
    int cancels = 0;
    std::vector<std::vector<int>> sent;
    std::vector<std::vector<int>> starts;
};

// The debugger as the machine consults it in debug mode, recorded.
class trecordcore : public tdebuggercore {
public:
    int checkinstruction() override
    {
        checks.push_back(curpc);
        return reason ? reason(curpc) : 0;
    }
    std::string reasontext(int code) override { return "reason " + std::to_string(code); }

    std::vector<int32_t> checks;            // curpc at each check
    std::function<int(int32_t pc)> reason;  // what to answer, 0 = go on
};

class trecorddebugger : public tdebugger {
public:
    void enterbreak(const std::string& text, int code) override
    {
        breaks.push_back({text, code});
        if (onbreak)
            onbreak();
    }
    void stackpushed() override { pushes++; }

    std::vector<std::pair<std::string, int>> breaks;
    std::function<void()> onbreak;
    int pushes = 0;
};

// A write by the program to 0xA000-0xBFFF (the cartridge has no RAM, so
// the program uses the area to report), with the machine's state then.
// `time` is the machine's clock, which has not yet counted the CPU run in
// progress: it is exact for a write made at the start of a run (after a
// wake from HALT, after a register write that breaks out, or by an
// interrupt dispatch).
struct tprobe {
    uint16_t address;
    uint8_t value;
    int32_t time;
    tgbcpu cpu;
    int32_t iflag;
    int32_t stat;
    uint8_t ly;
};

class tgbtest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh machine with our renderer, APU, SGB, cable and debugger,
    // the cartridge for `rom` attached, and reset.
    void start(const trom& rom);
    // Chooses SystemMode and the header's GBC flag for the hardware.
    void start(const tcode& code, thw hw = thw::dmg,
               std::vector<std::pair<uint16_t, tcode>> extra = {});

    int32_t runframes(int n);
    // Units between two clock readings.
    static int32_t elapsed(int32_t from, int32_t to) { return (to - from) & 0x7FFFFFFF; }
    // Probes whose address is `address`.
    std::vector<tprobe> probesat(uint16_t address) const;

    // Places the divider at `position` units, as a loaded state would.
    void setdivider(int32_t position);

    // Accesses as the CPU would make them at this point, also from inside
    // the LCD's events (the draw hooks), whose access windows are settled
    // only when the events end.
    uint8_t read(uint16_t address)
    {
        gb->settleaccess();
        return gb->readmem(address);
    }
    void write(uint16_t address, uint8_t value)
    {
        gb->settleaccess();
        gb->writemem(address, value);
    }

    std::filesystem::path tempdir();

    std::unique_ptr<tgb> gb;
    trecorddraw draw;
    tgbsound sound;
    trecordsgb sgb;
    tscriptlink link;
    trecordcore core;
    trecorddebugger debugger;
    std::vector<tprobe> probes;

private:
    settingsblock savedactive;
    std::filesystem::path dir;
};
