// Reset: the hardware model chosen from the header and SystemMode, the state
// a finished boot ROM leaves, and where the LCD and divider start.
#include <cstdio>

#include "gbfixture.h"

namespace {

using Reset = tgbtest;

TEST_F(Reset, SystemModeFromHeaderFlags)
{
    enum theader { none, cgb, cgbonly, sgbonly, cgbsgb, cgbonlysgb };
    struct tcase {
        int mode;
        theader header;
        bool gbc, sgbmode, gbchw;
    };
    const tcase cases[] = {
        {0, cgbsgb, false, false, false},
        {0, cgbonly, false, false, false},
        {1, none, false, false, true},
        {1, cgb, true, false, true},
        {1, cgbsgb, true, false, true},
        {1, sgbonly, false, false, true},
        {2, sgbonly, false, true, false},
        {2, cgbsgb, false, true, false},
        {2, cgb, false, false, false},
        {3, cgbsgb, true, false, true},
        {3, sgbonly, false, true, false},
        {3, cgb, true, false, true},
        {3, none, false, false, false},
        {4, cgbsgb, false, true, false},
        {4, cgb, true, false, true},
        {4, sgbonly, false, true, false},
        {5, cgbsgb, true, true, true},
        {5, cgb, true, false, true},
        {5, sgbonly, false, true, false},
        {5, none, false, false, false},
        {6, cgbonly, true, false, true},
        {6, cgbonlysgb, true, false, true},
        {6, cgb, true, false, true},
        {6, sgbonly, false, true, false},
        {6, none, false, false, false},
        {6, cgbsgb, false, true, false},  // SGB first, for the border
        {7, cgbsgb, false, false, false},
        {-1, cgb, false, false, false},
    };
    for (const tcase& t : cases) {
        activesettings.SystemMode = t.mode;
        trom rom;
        rom.code = op::spin;
        rom.cgb = t.header == cgb || t.header == cgbsgb             ? 0x80
                  : t.header == cgbonly || t.header == cgbonlysgb ? 0xC0
                                                                  : 0x00;
        rom.sgb = t.header == sgbonly || t.header == cgbsgb || t.header == cgbonlysgb;
        start(rom);
        std::string name = "SystemMode " + std::to_string(t.mode) + ", header " + std::to_string(t.header);
        EXPECT_EQ(gb->gbcmode, t.gbc) << name;
        EXPECT_EQ(gb->sgbmode, t.sgbmode) << name;
        EXPECT_EQ(gb->gbchw, t.gbchw) << name;
        EXPECT_EQ(draw.cgbmode, t.gbc) << name;
        EXPECT_EQ(draw.sgbmode, t.sgbmode) << name;
        EXPECT_EQ(draw.cgbhardware, t.gbchw) << name;
        EXPECT_EQ(sound.gbchw, t.gbchw) << name;
        EXPECT_EQ(sound.sgbhw, t.sgbmode) << name;
        EXPECT_EQ(sgb.resets, t.sgbmode ? 1 : 0) << name;
    }
}

// SystemMode 6 with a cartridge for both: SGB until the border has
// arrived, then a reset into GBC mode that keeps the SGB state.
TEST_F(Reset, SgbFirstThenGbcKeepsTheBorder)
{
    activesettings.SystemMode = systemgbcsgbborder;
    trom rom;
    rom.code = op::spin;
    rom.cgb = 0x80;
    rom.sgb = true;
    start(rom);
    EXPECT_TRUE(gb->sgbmode);
    EXPECT_FALSE(gb->gbcmode);
    EXPECT_FALSE(gb->gbchw);
    EXPECT_TRUE(core.noinvalidbreak);
    EXPECT_EQ(sgb.sgb_hidden, 0);
    EXPECT_EQ(sgb.resets, 1);
    ASSERT_TRUE(sgb.borderhook);

    runframes(2);
    sgb.sgb_joypad_current = 2;
    auto hook = sgb.borderhook;
    hook();  // the border is complete

    EXPECT_TRUE(gb->gbcmode);
    EXPECT_TRUE(gb->sgbmode);
    EXPECT_TRUE(gb->gbchw);
    EXPECT_FALSE(sgb.borderhook) << "disarmed";
    EXPECT_EQ(sgb.sgb_hidden, 1);
    EXPECT_EQ(sgb.sgb_joypad_current, 0);
    EXPECT_FALSE(core.noinvalidbreak);
    EXPECT_EQ(sgb.masks, std::vector<int>{0});
    EXPECT_EQ(sgb.resets, 1) << "the SGB keeps its state";
    EXPECT_EQ(gb->cpu.PC, 0x0100);
    EXPECT_EQ(gb->cpu.af(), 0x1180);
    EXPECT_EQ(read(0xFF44), 144);
}

// CPU registers as each boot ROM leaves them.
TEST_F(Reset, CpuRegistersByHardware)
{
    struct tcase {
        const char* name;
        thw hw;
        bool gbp, gba;
        uint16_t af, bc, de, hl;
    };
    const tcase cases[] = {
        {"DMG", thw::dmg, false, false, 0x01B0, 0x0013, 0x00D8, 0x014D},
        {"Game Boy Pocket", thw::dmg, true, false, 0xFFB0, 0x0013, 0x00D8, 0x014D},
        {"SGB", thw::sgb, false, false, 0x0100, 0x0014, 0x0000, 0xC060},
        {"SGB2", thw::sgb, true, false, 0xFF00, 0x0014, 0x0000, 0xC060},
        {"GBC", thw::gbc, false, false, 0x1180, 0x0000, 0xFF56, 0x000D},
        {"GBA in GBC mode", thw::gbc, false, true, 0x1180, 0x0100, 0xFF56, 0x000D},
        {"GBC, DMG program", thw::gbcdmg, false, false, 0x1180, 0x0000, 0x0008, 0x007C},
        {"GBA, DMG program", thw::gbcdmg, false, true, 0x1180, 0x0100, 0x0008, 0x007C},
    };
    for (const tcase& t : cases) {
        activesettings.DetectGBP = t.gbp;
        activesettings.DetectGBA = t.gba;
        start(op::spin, t.hw);
        EXPECT_EQ(gb->cpu.af(), t.af) << t.name;
        EXPECT_EQ(gb->cpu.bc(), t.bc) << t.name;
        EXPECT_EQ(gb->cpu.de(), t.de) << t.name;
        EXPECT_EQ(gb->cpu.hl(), t.hl) << t.name;
        EXPECT_EQ(gb->cpu.SP, 0xFFFE) << t.name;
        EXPECT_EQ(gb->cpu.PC, 0x0100) << t.name;
        EXPECT_FALSE(gb->cpu.IME || gb->cpu.IMA || gb->cpu.HALT) << t.name;
        EXPECT_EQ(gb->cpu.zf, t.af & 0x80 ? 1 : 0) << t.name << ": flags unpacked";
        EXPECT_EQ(gb->cpu.cf, t.af & 0x10 ? 1 : 0) << t.name;
    }
}

TEST_F(Reset, RegistersAndDividerByHardware)
{
    struct tcase {
        thw hw;
        uint8_t p1, div, ly, dma, obp, sc;
        int32_t divider;
    };
    const tcase cases[] = {
        {thw::dmg, 0xCF, 171, 0, 0xFF, 0xFF, 0x7E, 11720166},
        {thw::gbc, 0xFF, 30, 144, 0x00, 0x00, 0x7C, 6524740},
        {thw::gbcdmg, 0xFF, 38, 148, 0x00, 0x00, 0x7E, 6525756},
    };
    for (const tcase& t : cases) {
        start(op::spin, t.hw);
        std::string name = t.hw == thw::dmg ? "DMG" : t.hw == thw::gbc ? "GBC" : "GBC, DMG program";
        EXPECT_EQ(read(0xFF00), t.p1) << name;
        EXPECT_EQ(read(0xFF04), t.div) << name;
        EXPECT_EQ(read(0xFF44), t.ly) << name;
        EXPECT_EQ(read(0xFF41) & 3, 1) << name << ": STAT reports VBlank";
        EXPECT_EQ(read(0xFF46), t.dma) << name;
        EXPECT_EQ(read(0xFF48), t.obp) << name;
        EXPECT_EQ(read(0xFF49), t.obp) << name;
        EXPECT_EQ(read(0xFF02), t.sc) << name;
        EXPECT_EQ(gb->clockunits(), t.divider) << name << ": the divider where the boot ROM leaves it";
        EXPECT_EQ(read(0xFF40), 0x91) << name;
        EXPECT_EQ(read(0xFF0F), 0xE1) << name;
        EXPECT_EQ(read(0xFFFF), 0x00) << name;
        EXPECT_EQ(read(0xFF47), 0xFC) << name;
        for (uint16_t zero : {0xFF01, 0xFF05, 0xFF06, 0xFF42, 0xFF43, 0xFF45, 0xFF4A, 0xFF4B})
            EXPECT_EQ(read(zero), 0x00) << name << " " << std::hex << zero;
        EXPECT_EQ(read(0xFF07), 0xF8) << name;
    }
}

// A DMG starts at LY 0 reporting VBlank, 28 units before line 0 begins for
// the renderer; mode 2 follows one machine cycle later.
TEST_F(Reset, DmgStartsJustBeforeLineZero)
{
    // JP 0150 takes 8 units; each NOP 2; LDH A,(41) reads 4 units in.
    for (int nops : {8, 9}) {
        start(op::nops(nops) + op::ldhread(0x41) + op::pushaf + op::spin, thw::dmg);
        gb->cpu.SP = 0xA100;
        int32_t t0 = gb->clockunits();
        runframes(1);
        ASSERT_EQ(probes.size(), 2u);
        EXPECT_EQ(probes[1].value & 3, nops == 8 ? 1 : 2) << "STAT read " << 12 + 2 * nops << " units after reset";
        auto begins = draw.calls('b');
        ASSERT_FALSE(begins.empty());
        EXPECT_EQ(elapsed(t0, begins[0].time), 28);
        auto starts = draw.times('s', 0);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(elapsed(t0, starts[0]), 28 + 62);
    }
}

// GBC hardware starts in VBlank: in GBC mode at LY 144, 150 units before
// LY 145; with a DMG program at LY 148, 44 units before LY 149.
TEST_F(Reset, GbcStartsInVblank)
{
    struct tcase {
        thw hw;
        int nops;
        uint8_t ly;
    };
    // The LY read falls 12 + 2 x nops units after reset.
    const tcase cases[] = {
        {thw::gbc, 68, 144},
        {thw::gbc, 69, 145},
        {thw::gbcdmg, 15, 148},
        {thw::gbcdmg, 16, 149},
    };
    for (const tcase& t : cases) {
        start(op::nops(t.nops) + op::ldhread(0x44) + op::pushaf + op::spin, t.hw);
        gb->cpu.SP = 0xA100;
        runframes(1);
        auto seen = probesat(0xA0FF);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].value, t.ly) << "read at " << 12 + 2 * t.nops;
    }
}

// VRAM shows the logo as a boot ROM leaves it: tiles 1-24 from the header,
// tile 25 the registered mark, and on DMG hardware the tile map too.
TEST_F(Reset, PostBootVideoRam)
{
    const uint8_t* logo = gbheaderlogo();
    for (thw hw : {thw::dmg, thw::gbc}) {
        start(op::spin, hw);
        for (int i = 0; i < 96; i++) {
            int nibble = i % 2 == 0 ? logo[i / 2] >> 4 : logo[i / 2] & 0x0F;
            uint8_t wide = 0;
            for (int bit = 0; bit < 4; bit++)
                if (nibble >> bit & 1)
                    wide |= static_cast<uint8_t>(3 << 2 * bit);
            ASSERT_EQ(gb->vram[16 + 4 * i], wide) << i;
            ASSERT_EQ(gb->vram[18 + 4 * i], wide) << i;
            ASSERT_EQ(gb->vram[17 + 4 * i], 0) << i;
        }
        const uint8_t mark[8] = {0x3C, 0x42, 0xB9, 0xA5, 0xB9, 0xA5, 0x42, 0x3C};
        for (int row = 0; row < 8; row++)
            EXPECT_EQ(gb->vram[0x190 + 2 * row], mark[row]);
        EXPECT_EQ(gb->vram[0x190 + 1], 0);

        bool dmg = hw == thw::dmg;
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(gb->vram[0x1904 + i], dmg ? 1 + i : 0);
            EXPECT_EQ(gb->vram[0x1924 + i], dmg ? 13 + i : 0);
        }
        EXPECT_EQ(gb->vram[0x1910], dmg ? 25 : 0);
        EXPECT_EQ(gb->vram[0x1903], 0);
        EXPECT_EQ(gb->vram[0x1911], 0);
        EXPECT_EQ(gb->vram[0x2000 + 16], 0) << "VRAM bank 1 stays clear";
    }
}

TEST_F(Reset, ResetReturnsToTheStartState)
{
    start(op::ldh(0x45, 0x55) + op::ldh(0x42, 0x55) + op::ldh(0x07, 0x05) + op::ldsp(0xC800) + op::haltloop, thw::dmg);
    runframes(3);
    write(0xC000, 0x12);
    gb->setjoybit(0, 7, true);
    gb->reset();
    EXPECT_EQ(gb->cpu.PC, 0x0100);
    EXPECT_EQ(gb->cpu.SP, 0xFFFE);
    EXPECT_EQ(read(0xFF45), 0x00);
    EXPECT_EQ(read(0xFF42), 0x00);
    EXPECT_EQ(read(0xFF07), 0xF8);
    EXPECT_EQ(read(0xFF44), 0);
    EXPECT_EQ(gb->clockunits(), 11720166);
    EXPECT_EQ(gb->joyinput[0], 0u) << "held buttons are released";
    EXPECT_EQ(gb->runframe(), 28 + 144 * 228 + 12) << "the first frame after reset";
}

// Boot ROM files as written by a test; the content identifies each byte.
class BootRom : public tgbtest {
protected:
    // 2304 bytes as dumped from a GBC: bytes 0x100-0x1FF are a hole that is
    // dropped when loading. Code at 0: LD DE,de ; JP 00FC; at 0xFC:
    // LD A,1 ; LDH (50),A, so that the cartridge runs next at 0x0100.
    static std::vector<uint8_t> gbcimage(uint16_t de)
    {
        std::vector<uint8_t> image(2304);
        for (size_t i = 0; i < image.size(); i++)
            image[i] = static_cast<uint8_t>(i * 7 + 3);
        for (size_t i = 0x100; i < 0x200; i++)
            image[i] = 0xEE;
        const uint8_t code[] = {0x11, uint8_t(de), uint8_t(de >> 8), 0xC3, 0xFC, 0x00};
        std::copy(std::begin(code), std::end(code), image.begin());
        const uint8_t tail[] = {0x3E, 0x01, 0xE0, 0x50};
        std::copy(std::begin(tail), std::end(tail), image.begin() + 0xFC);
        return image;
    }
    static std::vector<uint8_t> dmgimage()
    {
        std::vector<uint8_t> image = gbcimage(0x00D8);
        image.resize(256);
        return image;
    }
    std::string savefile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::path path = tempdir() / name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path.string();
    }
};

TEST_F(BootRom, GbcImageMapping)
{
    std::vector<uint8_t> full = gbcimage(0xFF56);
    std::vector<uint8_t> packed(full.begin(), full.begin() + 0x100);
    packed.insert(packed.end(), full.begin() + 0x200, full.end());
    ASSERT_EQ(packed.size(), 2048u);
    trom rom;
    rom.code = op::spin;
    rom.cgb = 0x80;
    std::vector<uint8_t> cartimage = makeimage(rom);

    for (const auto& [name, bytes] : {std::pair{"2304 bytes", full}, std::pair{"2048 bytes", packed}}) {
        activesettings.SystemMode = systemgbc;
        activesettings.BootromEnabled = true;
        activesettings.CgbBootRom = savefile(std::string(name) + ".bin", bytes);
        start(rom);
        EXPECT_EQ(gb->bootromsize, 2048) << name;
        EXPECT_EQ(gb->cpu.PC, 0x0000) << name;
        for (int address = 0; address < 0x1000; address++) {
            bool boot = address < 0x100 || (address >= 0x200 && address < 0x900);
            uint8_t expected = boot ? full[address] : cartimage[address];
            ASSERT_EQ(read(static_cast<uint16_t>(address)), expected) << name << " " << std::hex << address;
        }
        EXPECT_EQ(read(0x1000), cartimage[0x1000]) << name;
    }
}

// The boot ROM runs from 0 with the LCD and sound off; its write to 0xFF50
// unmaps it, and with DE = 0x0008 drops a GBC to DMG mode.
TEST_F(BootRom, RunsAndUnmapsItself)
{
    struct tcase {
        const char* name;
        uint8_t header;
        uint16_t de;
        bool gbcafter;
    };
    const tcase cases[] = {
        {"GBC program", 0x80, 0xFF56, true},
        {"GBC program, DE = 0x0008", 0x80, 0x0008, false},
        {"DMG program, DE = 0x0008", 0x00, 0x0008, false},
        {"DMG program, other DE", 0x00, 0x0009, true},
    };
    for (const tcase& t : cases) {
        activesettings.SystemMode = systemgbc;
        activesettings.BootromEnabled = true;
        activesettings.CgbBootRom = savefile("boot.bin", gbcimage(t.de));
        trom rom;
        rom.code = op::spin;
        rom.cgb = t.header;
        start(rom);
        EXPECT_TRUE(gb->gbcmode) << t.name << ": the boot ROM runs in GBC mode";
        EXPECT_EQ(read(0xFF40), 0x00) << t.name << ": LCD off";
        EXPECT_EQ(read(0xFF04), 0x00) << t.name;
        EXPECT_EQ(gb->clockunits(), 0) << t.name;
        for (int i = 0; i < 16384; i++)
            ASSERT_EQ(gb->vram[i], 0) << t.name << ": no logo in VRAM";

        runframes(1);
        EXPECT_EQ(gb->bootromsize, 0) << t.name;
        EXPECT_EQ(gb->gbcmode, t.gbcafter) << t.name;
        EXPECT_TRUE(gb->gbchw) << t.name;
        EXPECT_EQ(draw.cgbmode, t.gbcafter) << t.name;
        EXPECT_EQ(read(0x0000), 0xFF) << t.name << ": the cartridge is back at 0";
        EXPECT_EQ(read(0x0005), 0xFF) << t.name;
        EXPECT_EQ(read(0xFF4D), t.gbcafter ? 0x7E : 0xFF) << t.name;
        EXPECT_EQ(gb->cpu.PC, 0x0150) << t.name << ": the cartridge's program runs";
    }
}

TEST_F(BootRom, FF50WithoutBootRomDoesNothing)
{
    start(op::spin, thw::gbc);
    gb->cpu.setde(0x0008);
    write(0xFF50, 0x01);
    EXPECT_TRUE(gb->gbcmode);
    EXPECT_EQ(read(0x0100), 0xC3);
}

TEST_F(BootRom, DmgImage)
{
    activesettings.BootromEnabled = true;
    std::vector<uint8_t> image = dmgimage();
    activesettings.DmgBootRom = savefile("dmg.bin", image);
    start(op::spin, thw::dmg);
    std::vector<uint8_t> cartimage = makeimage(romof(op::spin));
    EXPECT_EQ(gb->bootromsize, 256);
    EXPECT_EQ(gb->cpu.PC, 0x0000);
    for (int address = 0; address < 0x1000; address++) {
        uint8_t expected = address < 0x100 ? image[address] : cartimage[address];
        ASSERT_EQ(read(static_cast<uint16_t>(address)), expected) << std::hex << address;
    }
    runframes(1);
    EXPECT_EQ(gb->bootromsize, 0);
    EXPECT_EQ(read(0x0000), 0xFF);
    EXPECT_FALSE(gb->gbchw);
}

// Files of the wrong size, or missing, are ignored: the machine starts as
// if a boot ROM had run.
TEST_F(BootRom, WrongImagesAreIgnored)
{
    struct tcase {
        const char* name;
        thw hw;
        size_t size;  // 0: no file
    };
    const tcase cases[] = {
        {"DMG, 257 bytes", thw::dmg, 257},
        {"DMG, 2048 bytes", thw::dmg, 2048},
        {"DMG, missing", thw::dmg, 0},
        {"GBC, 256 bytes", thw::gbc, 256},
        {"GBC, 2305 bytes", thw::gbc, 2305},
        {"GBC, missing", thw::gbc, 0},
    };
    for (const tcase& t : cases) {
        activesettings.BootromEnabled = true;
        std::string path = (tempdir() / "missing.bin").string();
        if (t.size)
            path = savefile("boot.bin", std::vector<uint8_t>(t.size, 0x00));
        activesettings.DmgBootRom = activesettings.CgbBootRom = path;
        start(op::spin, t.hw);
        EXPECT_EQ(gb->bootromsize, 0) << t.name;
        EXPECT_EQ(gb->cpu.PC, 0x0100) << t.name;
        EXPECT_EQ(read(0xFF40), 0x91) << t.name;
        EXPECT_EQ(read(0x0000), 0xFF) << t.name;
    }
}

// With SystemMode 1 and a GBC boot ROM, the boot ROM decides the mode: a
// DMG cartridge first runs in GBC mode, and the boot ROM's write to 0xFF50
// with DE = 0x0008 leaves it in DMG mode on GBC hardware.
TEST_F(BootRom, GbcBootRomDecidesTheMode)
{
    activesettings.SystemMode = systemgbc;
    activesettings.BootromEnabled = true;
    activesettings.CgbBootRom = savefile("boot.bin", gbcimage(0x0008));
    start(romof(op::spin));
    EXPECT_TRUE(gb->gbcmode);
    EXPECT_EQ(gb->bootromsize, 2048);
    runframes(1);
    EXPECT_FALSE(gb->gbcmode);
    EXPECT_TRUE(gb->gbchw);

    // A file that cannot be used runs nothing that could leave GBC mode:
    // the program starts in DMG mode, as without a boot ROM.
    activesettings.CgbBootRom = (tempdir() / "nothing.bin").string();
    start(romof(op::spin));
    EXPECT_FALSE(gb->gbcmode);
    EXPECT_TRUE(gb->gbchw);
    EXPECT_EQ(gb->bootromsize, 0);
    EXPECT_EQ(gb->cpu.PC, 0x0100);
    EXPECT_EQ(gb->palram[1], 0x1BEF) << "the compatibility colours";
}

}  // namespace
