// The address space: work RAM and its echoes, banking, the 0xFEA0 area,
// register read-back masks and what the renderer hears about writes.
#include <algorithm>

#include "gbfixture.h"

namespace {

using MemoryMap = tgbtest;

const char* hwname(thw hw)
{
    switch (hw) {
    case thw::dmg: return "DMG";
    case thw::gbc: return "GBC";
    case thw::gbcdmg: return "GBC hardware, DMG program";
    case thw::sgb: return "SGB";
    }
    return "?";
}

TEST_F(MemoryMap, EchoOfBankZeroAndOfTheMappedBank)
{
    start(op::spin, thw::gbc);
    write(0xD000 + 0x0FF, 0x00);  // keep bank 1 distinguishable
    write(0xFF70, 3);

    write(0xC123, 0x11);
    EXPECT_EQ(read(0xE123), 0x11);
    write(0xE456, 0x22);
    EXPECT_EQ(read(0xC456), 0x22);
    EXPECT_EQ(gb->wram[0x456], 0x22);

    // 0xF000-0xFDFF mirrors the bank at 0xD000, not bank 0.
    write(0xD234, 0x33);
    EXPECT_EQ(read(0xF234), 0x33);
    write(0xF345, 0x44);
    EXPECT_EQ(read(0xD345), 0x44);
    EXPECT_EQ(gb->wram[3 * 4096 + 0x345], 0x44);
    write(0xFDFF, 0x55);
    EXPECT_EQ(gb->wram[3 * 4096 + 0xDFF], 0x55);
    EXPECT_NE(read(0xE345), 0x44);

    write(0xFF70, 5);
    EXPECT_EQ(read(0xD345), gb->wram[5 * 4096 + 0x345]);
    EXPECT_EQ(read(0xF345), gb->wram[5 * 4096 + 0x345]);
    EXPECT_EQ(read(0xC456), 0x22) << "bank 0 does not switch";
}

TEST_F(MemoryMap, WorkRamBankSelect)
{
    start(op::spin, thw::gbc);
    for (int bank = 0; bank < 8; bank++)
        gb->wram[4096 * bank + 0x10] = static_cast<uint8_t>(0xB0 + bank);

    struct tcase {
        uint8_t value;
        int bank;
        uint8_t readback;
    };
    const tcase cases[] = {
        {0, 1, 0xF8}, {1, 1, 0xF9}, {2, 2, 0xFA}, {7, 7, 0xFF}, {0x0D, 5, 0xFD},
    };
    for (const tcase& t : cases) {
        write(0xFF70, t.value);
        EXPECT_EQ(read(0xD010), 0xB0 + t.bank) << "SVBK " << int(t.value);
        EXPECT_EQ(read(0xFF70), t.readback) << "SVBK " << int(t.value);
    }

    // Not in GBC mode: the register is not there and bank 1 stays.
    for (thw hw : {thw::dmg, thw::gbcdmg}) {
        start(op::spin, hw);
        gb->wram[4096 + 0x10] = 0x61;
        gb->wram[3 * 4096 + 0x10] = 0x63;
        write(0xFF70, 3);
        EXPECT_EQ(read(0xD010), 0x61) << hwname(hw);
        EXPECT_EQ(read(0xFF70), 0xFF) << hwname(hw);
    }
}

TEST_F(MemoryMap, VideoRamBankSelect)
{
    start(op::spin, thw::gbc);
    write(0xFF4F, 1);
    write(0x8000, 0x5A);
    write(0x9FFF, 0x5B);
    EXPECT_EQ(gb->vram[0x2000], 0x5A);
    EXPECT_EQ(gb->vram[0x3FFF], 0x5B);
    EXPECT_EQ(gb->vram[0x0000], 0x00);
    EXPECT_EQ(read(0xFF4F), 0xFF);
    write(0xFF4F, 0xFE);
    EXPECT_EQ(read(0xFF4F), 0xFE);
    EXPECT_EQ(read(0x8000), 0x00);
    write(0xFF4F, 0x03);
    EXPECT_EQ(read(0x8000), 0x5A);

    // A DMG program on GBC hardware reads VBK but cannot switch it.
    start(op::spin, thw::gbcdmg);
    write(0xFF4F, 1);
    EXPECT_EQ(read(0xFF4F), 0xFE);
    write(0x8000, 0x77);
    EXPECT_EQ(gb->vram[0x0000], 0x77);
    EXPECT_EQ(gb->vram[0x2000], 0x00);

    start(op::spin, thw::dmg);
    write(0xFF4F, 1);
    EXPECT_EQ(read(0xFF4F), 0xFF);
    write(0x8000, 0x78);
    EXPECT_EQ(gb->vram[0x0000], 0x78);
}

// 0xFEA0-0xFEFF: nothing on DMG hardware; on GBC hardware three groups of
// eight bytes, each group seen four times across its 32 addresses.
TEST_F(MemoryMap, UnusableArea)
{
    for (thw hw : {thw::dmg, thw::gbc, thw::gbcdmg}) {
        start(op::spin, hw);
        for (int group = 0; group < 3; group++)
            for (int i = 0; i < 8; i++)
                write(static_cast<uint16_t>(0xFEA0 + 32 * group + 8 * group + i),
                      static_cast<uint8_t>(0x10 * (group + 1) + i));
        for (int address = 0xFEA0; address <= 0xFEFF; address++) {
            int group = (address - 0xFEA0) >> 5;
            uint8_t expected = hw == thw::dmg ? 0x00 : static_cast<uint8_t>(0x10 * (group + 1) + (address & 7));
            ASSERT_EQ(read(static_cast<uint16_t>(address)), expected) << hwname(hw) << " " << std::hex << address;
        }
    }

    // A write to any of the four copies lands in the same byte.
    start(op::spin, thw::gbc);
    write(0xFEC5, 0x01);
    write(0xFEBD, 0x99);
    EXPECT_EQ(read(0xFEA5), 0x99);
    EXPECT_EQ(read(0xFEAD), 0x99);
    EXPECT_EQ(read(0xFEC5), 0x01) << "the next group is separate";
}

// While the LCD reads sprites (OAM search and pixel transfer), OAM and the
// area behind it read 0xFF and ignore writes.
TEST_F(MemoryMap, OamAndUnusableAreaClosedDuringPixelTransfer)
{
    for (bool emulate : {true, false}) {
        activesettings.EmulateInaccVRAM = emulate;
        start(op::spin, thw::gbc);
        write(0xFE10, 0x21);
        write(0xFEA1, 0x31);

        struct tseen {
            uint8_t oam, fea1;
        };
        std::vector<tseen> seen;
        draw.hook = [&](const tdrawcall& c) {
            if (c.kind == 's' && c.arg == 5) {
                seen.push_back({read(0xFE10), read(0xFEA1)});
                write(0xFE10, 0x22);
                write(0xFEA1, 0x32);
            }
            if (c.kind == 'd' && c.arg == 5)
                seen.push_back({read(0xFE10), read(0xFEA1)});
        };
        runframes(1);
        ASSERT_EQ(seen.size(), 2u);
        if (emulate) {
            EXPECT_EQ(seen[0].oam, 0xFF);
            EXPECT_EQ(seen[0].fea1, 0xFF);
            EXPECT_EQ(seen[1].oam, 0x21) << "the write during pixel transfer was dropped";
            EXPECT_EQ(seen[1].fea1, 0x31);
        } else {
            // With the access emulation off nothing is closed.
            EXPECT_EQ(seen[0].oam, 0x21);
            EXPECT_EQ(seen[1].oam, 0x22);
            EXPECT_EQ(seen[1].fea1, 0x32);
        }
    }
}

TEST_F(MemoryMap, VideoRamClosedDuringPixelTransfer)
{
    struct tcase {
        thw hw;
        bool emulate;
    };
    for (const tcase t : {tcase{thw::dmg, true}, tcase{thw::gbc, true}, tcase{thw::dmg, false}}) {
        activesettings.EmulateInaccVRAM = t.emulate;
        start(op::spin, t.hw);
        write(0x8800, 0x41);
        std::vector<uint8_t> seen;
        int vramcalls = 0;
        draw.hook = [&](const tdrawcall& c) {
            if (c.kind == 's' && c.arg == 9) {
                seen.push_back(read(0x8800));
                write(0x8800, 0x42);
                vramcalls = static_cast<int>(draw.calls('v').size());
            }
            if (c.kind == 'd' && c.arg == 9)
                seen.push_back(read(0x8800));
        };
        runframes(1);
        std::string name = std::string(hwname(t.hw)) + (t.emulate ? "" : ", emulation off");
        ASSERT_EQ(seen.size(), 2u) << name;
        if (t.emulate) {
            EXPECT_EQ(seen[0], 0xFF) << name;
            EXPECT_EQ(seen[1], 0x41) << name;
            EXPECT_EQ(vramcalls, 1) << name << ": only the write before the frame";
        } else {
            EXPECT_EQ(seen[0], 0x41) << name;
            EXPECT_EQ(seen[1], 0x42) << name;
        }
    }
}

// Read-back values of registers, by hardware. write < 0: read only.
TEST_F(MemoryMap, RegisterReadBack)
{
    struct tcase {
        thw hw;
        uint16_t address;
        int write;
        uint8_t expected;
    };
    const tcase cases[] = {
        // Interrupts: IE keeps all eight bits, IF reads bits 5-7 as 1.
        {thw::dmg, 0xFFFF, 0xFF, 0xFF},
        {thw::dmg, 0xFFFF, 0xE4, 0xE4},
        {thw::dmg, 0xFF0F, 0x00, 0xE0},
        {thw::dmg, 0xFF0F, 0x1F, 0xFF},
        {thw::gbc, 0xFF0F, 0x12, 0xF2},
        // Timer.
        {thw::dmg, 0xFF07, 0x05, 0xFD},
        {thw::dmg, 0xFF07, 0xF8, 0xF8},
        {thw::dmg, 0xFF05, 0x9C, 0x9C},
        {thw::dmg, 0xFF06, 0x37, 0x37},
        {thw::dmg, 0xFF04, 0x55, 0x00},
        // Serial: bit 1 only exists in GBC mode.
        {thw::dmg, 0xFF01, 0xA7, 0xA7},
        {thw::dmg, 0xFF02, 0x00, 0x7E},
        {thw::dmg, 0xFF02, 0x02, 0x7E},
        {thw::gbc, 0xFF02, 0x00, 0x7C},
        {thw::gbc, 0xFF02, 0x02, 0x7E},
        {thw::gbcdmg, 0xFF02, 0x00, 0x7E},
        // Joypad with nothing pressed.
        {thw::dmg, 0xFF00, 0x30, 0xFF},
        {thw::dmg, 0xFF00, 0x00, 0xCF},
        {thw::dmg, 0xFF00, 0x10, 0xDF},
        // LCD registers.
        {thw::dmg, 0xFF40, 0x93, 0x93},
        {thw::dmg, 0xFF45, 0x8E, 0x8E},
        {thw::dmg, 0xFF42, 0x12, 0x12},
        {thw::dmg, 0xFF43, 0x34, 0x34},
        {thw::dmg, 0xFF47, 0xE4, 0xE4},
        {thw::dmg, 0xFF48, 0x1B, 0x1B},
        {thw::dmg, 0xFF49, 0x6C, 0x6C},
        {thw::dmg, 0xFF4A, 0x40, 0x40},
        {thw::dmg, 0xFF4B, 0x07, 0x07},
        {thw::dmg, 0xFF46, 0xC1, 0xC1},
        // Not there, or write-only.
        {thw::dmg, 0xFF03, 0x12, 0xFF},
        {thw::dmg, 0xFF08, 0x12, 0xFF},
        {thw::dmg, 0xFF0E, -1, 0xFF},
        {thw::dmg, 0xFF27, -1, 0xFF},
        {thw::dmg, 0xFF2F, -1, 0xFF},
        {thw::gbc, 0xFF4C, 0x04, 0xFF},
        {thw::gbc, 0xFF4E, -1, 0xFF},
        {thw::gbc, 0xFF50, -1, 0xFF},
        {thw::gbc, 0xFF57, -1, 0xFF},
        {thw::gbc, 0xFF67, -1, 0xFF},
        {thw::gbc, 0xFF6C, -1, 0xFF},
        {thw::gbc, 0xFF71, -1, 0xFF},
        {thw::gbc, 0xFF7F, -1, 0xFF},
        // KEY1: armed bit 0, current speed bit 7, GBC mode only.
        {thw::gbc, 0xFF4D, -1, 0x7E},
        {thw::gbc, 0xFF4D, 0x01, 0x7F},
        {thw::gbc, 0xFF4D, 0xFE, 0x7E},
        {thw::gbcdmg, 0xFF4D, 0x01, 0xFF},
        {thw::dmg, 0xFF4D, 0x01, 0xFF},
        // Infrared port.
        {thw::gbc, 0xFF56, -1, 0x3E},
        {thw::gbc, 0xFF56, 0xC1, 0xFF},
        {thw::gbc, 0xFF56, 0x80, 0xBE},
        {thw::gbcdmg, 0xFF56, 0x01, 0xFF},
        {thw::dmg, 0xFF56, 0x01, 0xFF},
        // Palette index registers: read on GBC hardware, written in GBC mode.
        {thw::gbc, 0xFF68, -1, 0xC0},
        {thw::gbc, 0xFF6A, -1, 0xC1},
        {thw::gbc, 0xFF68, 0x85, 0xC5},
        {thw::gbc, 0xFF6A, 0x3F, 0x7F},
        {thw::gbcdmg, 0xFF68, -1, 0xC8},
        {thw::gbcdmg, 0xFF6A, -1, 0xD0},
        {thw::gbcdmg, 0xFF68, 0x00, 0xC8},
        {thw::gbcdmg, 0xFF6A, 0x00, 0xD0},
        {thw::gbcdmg, 0xFF69, -1, 0xFF},
        {thw::gbcdmg, 0xFF6B, -1, 0xFF},
        {thw::dmg, 0xFF68, -1, 0xFF},
        {thw::dmg, 0xFF6B, -1, 0xFF},
        // The undocumented GBC registers: 0xFF72 and 0xFF73 hold a byte, 0xFF74
        // too in GBC mode, 0xFF75 bits 4-6; the amplitudes are read-only.
        {thw::gbc, 0xFF72, -1, 0x00},
        {thw::gbc, 0xFF72, 0x55, 0x55},
        {thw::gbc, 0xFF73, 0xAA, 0xAA},
        {thw::gbc, 0xFF74, -1, 0x00},
        {thw::gbc, 0xFF74, 0x5A, 0x5A},
        {thw::gbc, 0xFF75, 0x00, 0x8F},
        {thw::gbc, 0xFF75, 0xFF, 0xFF},
        {thw::gbc, 0xFF75, 0x50, 0xDF},
        {thw::gbc, 0xFF76, -1, 0x00},
        {thw::gbc, 0xFF77, 0x33, 0x00},
        {thw::gbcdmg, 0xFF72, 0x12, 0x12},
        {thw::gbcdmg, 0xFF73, 0x34, 0x34},
        {thw::gbcdmg, 0xFF74, 0x56, 0xFF},
        {thw::gbcdmg, 0xFF75, 0x20, 0xAF},
        {thw::dmg, 0xFF72, 0x12, 0xFF},
        {thw::dmg, 0xFF74, 0x12, 0xFF},
        {thw::dmg, 0xFF75, 0x70, 0xFF},
        {thw::dmg, 0xFF76, -1, 0xFF},
        {thw::sgb, 0xFF77, -1, 0xFF},
        // HDMA registers: GBC mode only.
        {thw::gbc, 0xFF55, -1, 0xFF},
        {thw::gbc, 0xFF51, -1, 0xFF},
        {thw::gbc, 0xFF52, 0x34, 0x34},
        {thw::gbc, 0xFF53, 0x85, 0x85},
        {thw::gbcdmg, 0xFF51, 0x12, 0xFF},
        {thw::gbcdmg, 0xFF55, -1, 0xFF},
        {thw::dmg, 0xFF54, 0x12, 0xFF},
        // High RAM.
        {thw::dmg, 0xFF80, 0x3C, 0x3C},
        {thw::dmg, 0xFFFE, 0xC3, 0xC3},
    };
    for (const tcase& t : cases) {
        start(op::spin, t.hw);
        if (t.write >= 0)
            write(t.address, static_cast<uint8_t>(t.write));
        EXPECT_EQ(read(t.address), t.expected)
            << hwname(t.hw) << ", " << std::hex << t.address << " after writing " << t.write;
    }
}

// 0xFF76 and 0xFF77 show what channels 1-4 put out at the moment, 0-15:
// a square's volume while its duty waveform is high, a wave sample after
// the volume shift, the noise's volume while its shift register's low bit
// is clear; 0 for a channel that is off.
TEST_F(MemoryMap, ChannelAmplitudes)
{
    struct tcase {
        const char* name;
        thw hw;
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        uint16_t address;
        int shift;                 // 0: low nibble, 4: high
        std::vector<uint8_t> seen;  // the levels read over a frame, sorted, once each
    };
    // Volumes 12, 15 and 10 without envelope; at frequency 0x700 a square
    // steps every 512 units; wave RAM holds 9s. Read at every line.
    const tcase cases[] = {
        {"square 1, 50 %", thw::gbc, {{0xFF11, 0x80}, {0xFF12, 0xC0}, {0xFF13, 0x00}, {0xFF14, 0x87}}, 0xFF76, 0,
         {0, 12}},
        {"square 2, 12.5 %", thw::gbc, {{0xFF16, 0x00}, {0xFF17, 0xF0}, {0xFF18, 0x00}, {0xFF19, 0x87}}, 0xFF76, 4,
         {0, 15}},
        {"square 2, DAC off", thw::gbc, {{0xFF17, 0x00}, {0xFF19, 0x87}}, 0xFF76, 4, {0}},
        {"wave, full volume", thw::gbc, {{0xFF1A, 0x80}, {0xFF1C, 0x20}, {0xFF1D, 0x00}, {0xFF1E, 0x87}}, 0xFF77, 0,
         {9}},
        {"wave, a quarter", thw::gbc, {{0xFF1A, 0x80}, {0xFF1C, 0x60}, {0xFF1D, 0x00}, {0xFF1E, 0x87}}, 0xFF77, 0,
         {2}},
        {"wave, muted", thw::gbc, {{0xFF1A, 0x80}, {0xFF1C, 0x00}, {0xFF1E, 0x87}}, 0xFF77, 0, {0}},
        {"noise", thw::gbc, {{0xFF21, 0xA0}, {0xFF22, 0x10}, {0xFF23, 0x80}}, 0xFF77, 4, {0, 10}},
        {"noise, stopped clock", thw::gbc, {{0xFF21, 0xA0}, {0xFF22, 0xE0}, {0xFF23, 0x80}}, 0xFF77, 4, {0}},
        {"GBC hardware, DMG program", thw::gbcdmg, {{0xFF17, 0xF0}, {0xFF18, 0x00}, {0xFF19, 0x87}}, 0xFF76, 4, {0, 15}},
    };
    for (const tcase& t : cases) {
        start(op::spin, t.hw);
        for (int i = 0; i < 16; i++)
            write(static_cast<uint16_t>(0xFF30 + i), 0x99);
        for (auto [address, value] : t.writes)
            write(address, value);
        std::vector<uint8_t> seen;
        draw.hook = [&](const tdrawcall& c) {
            if (c.kind == 'd')
                seen.push_back(static_cast<uint8_t>((read(t.address) >> t.shift) & 15));
        };
        runframes(1);
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(seen, t.seen) << t.name;
    }
}

TEST_F(MemoryMap, LyIsReadOnly)
{
    start(op::spin, thw::dmg);
    runframes(1);
    uint8_t ly = read(0xFF44);
    write(0xFF44, static_cast<uint8_t>(ly + 3));
    EXPECT_EQ(read(0xFF44), ly);
    write(0xFF44, 0);
    EXPECT_EQ(read(0xFF44), ly);
}

// The renderer hears of VRAM, OAM and palette bytes that change, once per
// change, and not of writes that store the same value.
TEST_F(MemoryMap, RendererToldOfChangedBytesOnly)
{
    start(op::spin, thw::gbc);
    draw.log.clear();
    write(0x8123, 0x00);  // VRAM starts cleared
    write(0x8123, 0x44);
    write(0x8123, 0x44);
    write(0xFF4F, 1);
    write(0x9FF0, 0x45);
    write(0xFE05, 0x11);
    write(0xFE05, 0x11);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(gb->palram);
    write(0xFF68, 0x83);
    write(0xFF69, bytes[3]);  // unchanged
    write(0xFF69, 0x12);      // byte 4, moved there by the increment
    write(0xFF6A, 0x02);
    write(0xFF6B, static_cast<uint8_t>(bytes[66] ^ 0xFF));

    std::vector<std::pair<char, int>> calls;
    for (const tdrawcall& c : draw.log)
        calls.push_back({c.kind, c.arg});
    const std::vector<std::pair<char, int>> expected = {
        {'v', 0x0123}, {'v', 1 << 16 | 0x1FF0}, {'m', 5}, {'p', 4}, {'p', 66},
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(MemoryMap, PaletteDataAndAutoIncrement)
{
    start(op::spin, thw::gbc);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(gb->palram);

    write(0xFF68, 0x80 | 0x3E);
    write(0xFF69, 0x01);
    write(0xFF69, 0x02);
    write(0xFF69, 0x03);  // wraps to index 0
    EXPECT_EQ(bytes[0x3E], 0x01);
    EXPECT_EQ(bytes[0x3F], 0x02);
    EXPECT_EQ(bytes[0x00], 0x03);
    EXPECT_EQ(read(0xFF68), 0xC1);

    // Without bit 7 the index stays; reads never move it.
    write(0xFF68, 0x05);
    write(0xFF69, 0x0A);
    write(0xFF69, 0x0B);
    EXPECT_EQ(read(0xFF69), 0x0B);
    EXPECT_EQ(read(0xFF69), 0x0B);
    EXPECT_EQ(read(0xFF68), 0x45);
    EXPECT_EQ(bytes[0x06], 0xFF) << "background colour 3 is white after reset";

    // Sprite palettes live 64 bytes further.
    write(0xFF6A, 0x81);
    write(0xFF6B, 0x5C);
    write(0xFF6B, 0x5D);
    EXPECT_EQ(bytes[64 + 1], 0x5C);
    EXPECT_EQ(bytes[64 + 2], 0x5D);
    EXPECT_EQ(read(0xFF6A), 0xC3);
    write(0xFF6A, 0x02);
    EXPECT_EQ(read(0xFF6B), 0x5D);
}

// During pixel transfer palette writes are lost but still move the index,
// and palette reads return 0xFF.
TEST_F(MemoryMap, PaletteClosedDuringPixelTransfer)
{
    start(op::spin, thw::gbc);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(gb->palram);
    write(0xFF68, 0x80 | 0x10);
    write(0xFF69, 0x21);
    write(0xFF68, 0x10);

    std::vector<uint8_t> seen;
    draw.hook = [&](const tdrawcall& c) {
        if (c.kind == 's' && c.arg == 3) {
            seen.push_back(read(0xFF69));
            write(0xFF68, 0x80 | 0x10);
            write(0xFF69, 0x99);
            seen.push_back(read(0xFF68));
        }
    };
    runframes(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0xFF);
    EXPECT_EQ(seen[1], 0xD1) << "the index moved on";
    EXPECT_EQ(bytes[0x10], 0x21);
    write(0xFF68, 0x10);
    EXPECT_EQ(read(0xFF69), 0x21);
}

TEST_F(MemoryMap, WriteCountGrowsWithEveryWrite)
{
    start(op::spin, thw::dmg);
    uint32_t before = gb->writecount;
    write(0xC000, 1);
    write(0xFF80, 1);
    write(0x2000, 1);
    write(0xFF03, 1);
    EXPECT_EQ(gb->writecount - before, 4u);
}

}  // namespace
