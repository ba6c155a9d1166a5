#include "gbfixture.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "cart/romload.h"

std::vector<uint8_t> makeimage(const trom& rom)
{
    // Unwritten bytes stay 0xFF, and each interrupt vector returns at once with RETI unless
    // rom.extra overwrites it later.
    std::vector<uint8_t> image(32768, 0xFF);
    for (uint16_t vector : {0x40, 0x48, 0x50, 0x58, 0x60})
        image[vector] = 0xD9;  // RETI
    // The entry point jumps over the header to 0x150, where rom.code is placed.
    image[0x100] = 0xC3;       // JP 0x0150
    image[0x101] = 0x50;
    image[0x102] = 0x01;
    image[0x103] = 0x00;
    const uint8_t* logo = gbheaderlogo();
    std::copy(logo, logo + 48, image.begin() + 0x104);
    for (int i = 0x134; i < 0x143; i++)
        image[i] = 'T';
    image[0x143] = rom.cgb;
    image[0x144] = image[0x145] = 0x00;
    image[0x146] = rom.sgb ? 0x03 : 0x00;
    image[0x147] = 0x00;  // ROM only
    image[0x148] = 0x00;  // 32 KiB
    image[0x149] = 0x00;  // no RAM
    image[0x14A] = 0x01;
    image[0x14B] = rom.sgb ? 0x33 : 0x01;
    image[0x14C] = 0x00;
    uint8_t check = 0;
    // Header check: each byte from 0x134 to 0x14C is subtracted from the running value, together
    // with one more, wrapping in 8 bits.
    for (int i = 0x134; i <= 0x14C; i++)
        check = static_cast<uint8_t>(check - image[i] - 1);
    image[0x14D] = check;
    std::copy(rom.code.begin(), rom.code.end(), image.begin() + 0x150);
    // Extra blocks are copied after the code, so where they overlap the code or a vector, the
    // extra bytes win.
    for (const auto& [address, code] : rom.extra)
        std::copy(code.begin(), code.end(), image.begin() + address);
    uint16_t sum = 0;
    // The global sum covers every byte except its own two, including code and extras, and is
    // stored high byte first.
    for (size_t i = 0; i < image.size(); i++)
        if (i != 0x14E && i != 0x14F)
            sum = static_cast<uint16_t>(sum + image[i]);
    image[0x14E] = static_cast<uint8_t>(sum >> 8);
    image[0x14F] = static_cast<uint8_t>(sum);
    return image;
}

void trecorddraw::record(char kind, int arg)
{
    tdrawcall call{kind, arg, 0, 0, 0};
    if (gb) {
        call.now = gb->clockunits();
        // Masking to 31 bits keeps the sum non-negative when it wraps.
        call.time = (call.now + gb->vidtime) & 0x7FFFFFFF;
        call.stat = gb->STAT;
    }
    log.push_back(call);
    if (hook)
        hook(call);
}

std::vector<tdrawcall> trecorddraw::calls(char kind) const
{
    std::vector<tdrawcall> result;
    for (const tdrawcall& c : log)
        if (c.kind == kind)
            result.push_back(c);
    return result;
}

std::vector<int32_t> trecorddraw::times(char kind, int arg) const
{
    std::vector<int32_t> result;
    for (const tdrawcall& c : log)
        if (c.kind == kind && c.arg == arg)
            result.push_back(c.time);
    return result;
}

void tgbtest::SetUp()
{
    savedactive = activesettings;
    setdefaults(activesettings);
    activesettings.SystemMode = systemdmg;
}

void tgbtest::TearDown()
{
    if (gb) {
        // The watch lambda reads gb through this, so it is cleared before the machine is
        // destroyed.
        gb->cartramwatch = nullptr;
        gb.reset();
    }
    activesettings = savedactive;
    if (!dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

void tgbtest::start(const trom& rom)
{
    std::string warnings;
    std::unique_ptr<tcart> cart = cartfromimage(makeimage(rom), warnings);
    ASSERT_TRUE(cart) << warnings;
    draw.log.clear();
    draw.hook = nullptr;
    probes.clear();
    sgb.borderhook = nullptr;
    sgb.sgb_hidden = 0;
    sgb.joypad.clear();
    sgb.lines.clear();
    sgb.masks.clear();
    sgb.resets = 0;
    // Recorders are rebuilt on every start, so a second start in one test sees nothing from the
    // first.
    link = tscriptlink();
    core = trecordcore();
    debugger = trecorddebugger();
    gb = std::make_unique<tgb>();
    gb->attachdraw(&draw);
    gb->sound = &sound;
    gb->sgb = &sgb;
    gb->link = &link;
    link.machine = gb.get();
    debugger.core = &core;
    gb->debugger = &debugger;
    draw.gb = gb.get();
    gb->cartramwatch = [this](uint16_t address, uint8_t value) {
        probes.push_back({address, value, gb->clockunits(), gb->cpu, gb->IF, gb->STAT, gb->LY});
    };
    // Reset comes last, once every device and hook is attached.
    gb->attachcart(std::move(cart));
    gb->reset();
}

void tgbtest::start(const tcode& code, thw hw, std::vector<std::pair<uint16_t, tcode>> extra)
{
    trom rom;
    rom.code = code;
    rom.extra = std::move(extra);
    switch (hw) {
    case thw::dmg: activesettings.SystemMode = systemdmg; break;
    case thw::gbc: activesettings.SystemMode = systemgbc; rom.cgb = 0x80; break;
    // GBC hardware running a cartridge with a zero CGB flag.
    case thw::gbcdmg: activesettings.SystemMode = systemgbc; break;
    case thw::sgb: activesettings.SystemMode = systemsgb; rom.sgb = true; break;
    }
    start(rom);
}

int32_t tgbtest::runframes(int n)
{
    int32_t total = 0;
    for (int i = 0; i < n; i++)
        total += gb->runframe();
    return total;
}

std::vector<tprobe> tgbtest::probesat(uint16_t address) const
{
    std::vector<tprobe> result;
    for (const tprobe& p : probes)
        if (p.address == address)
            result.push_back(p);
    return result;
}

void tgbtest::setdivider(int32_t position)
{
    gb->setdivider(position);
    gb->timeralign();
}

std::filesystem::path tgbtest::tempdir()
{
    if (dir.empty()) {
        // The process id and a shared counter give each test, and each concurrent test process,
        // its own directory, which TearDown removes.
        static std::atomic<int> counter{0};
        dir = std::filesystem::temp_directory_path() /
              ("rux-core-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
    }
    return dir;
}
