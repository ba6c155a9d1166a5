// OAM DMA and the GBC's VRAM DMA, general and HBlank.
#include <algorithm>

#include "gbfixture.h"

namespace {

class Dma : public tgbtest {
protected:
    // Work RAM 0xC000-0xDFFF holds (offset * 3 + 1) & 0xFF.
    void fillwram()
    {
        for (int i = 0; i < 0x2000; i++)
            write(static_cast<uint16_t>(0xC000 + i), static_cast<uint8_t>(i * 3 + 1));
    }
    static uint8_t pattern(int offset) { return static_cast<uint8_t>(offset * 3 + 1); }
    void hdmaaddresses(uint16_t source, uint16_t destination)
    {
        write(0xFF51, static_cast<uint8_t>(source >> 8));
        write(0xFF52, static_cast<uint8_t>(source));
        write(0xFF53, static_cast<uint8_t>(destination >> 8));
        write(0xFF54, static_cast<uint8_t>(destination));
    }
};

// While OAM DMA runs on the DMG, a CPU read on the bus the transfer reads
// (external: cartridge, work RAM, echo; or video) gets the byte being moved.
// Reads on the other bus, of high RAM, and all reads on GBC hardware are
// undisturbed.
TEST_F(Dma, OamDmaBusConflict)
{
    struct tcase {
        const char* name;
        thw hw;
        uint8_t page;
        uint16_t address;
        bool conflict;
    };
    const tcase cases[] = {
        {"work RAM source, ROM read", thw::dmg, 0xC1, 0x0300, true},
        {"work RAM source, work RAM read", thw::dmg, 0xC1, 0xD010, true},
        {"work RAM source, echo read", thw::dmg, 0xC1, 0xF010, true},
        {"ROM source, work RAM read", thw::dmg, 0x02, 0xC010, true},
        {"VRAM source, VRAM read", thw::dmg, 0x80, 0x9010, true},
        {"work RAM source, VRAM read", thw::dmg, 0xC1, 0x9010, false},
        {"VRAM source, work RAM read", thw::dmg, 0x80, 0xC010, false},
        {"work RAM source, high RAM read", thw::dmg, 0xC1, 0xFF90, false},
        {"SGB", thw::sgb, 0xC1, 0xD010, true},
        {"GBC", thw::gbc, 0xC1, 0xD010, false},
    };
    // The first byte moves two machine cycles after the write to DMA, the
    // read comes 14 after it: byte 12 is moving.
    constexpr int moving = 12;
    tcode rombytes(160);
    for (int i = 0; i < 160; i++)
        rombytes[size_t(i)] = static_cast<uint8_t>(i ^ 0xA5);
    for (const tcase& t : cases) {
        // LDH (46),A ; 10 NOPs ; LD A,(address) ; LD (A000),A
        tcode code = op::lda(t.page) + tcode{0xE0, 0x46} + op::nops(10) +
                     tcode{0xFA, uint8_t(t.address), uint8_t(t.address >> 8), 0xEA, 0x00, 0xA0} + op::spin;
        start(code, t.hw, {{0x0200, rombytes}, {0x0300, {0x77}}});
        write(0xFF40, 0x00);  // VRAM open to both
        fillwram();
        for (int i = 0; i < 0x2000; i++)
            gb->vram[i] = static_cast<uint8_t>(i ^ 0x5A);
        gb->hram[0x10] = 0x66;
        uint8_t own = read(t.address);
        int source = t.page << 8;
        uint8_t dmabyte = read(static_cast<uint16_t>(source + moving));
        ASSERT_NE(own, dmabyte) << t.name;
        runframes(1);
        ASSERT_EQ(probes.size(), 1u) << t.name;
        EXPECT_EQ(probes[0].value, t.conflict ? dmabyte : own) << t.name;
    }
}

// OAM DMA copies 160 bytes from page v; on DMG hardware 0xE0-0xFF read
// 0xC000-0xDFFF, on GBC hardware they fill OAM with 0xFF.
TEST_F(Dma, OamDmaSource)
{
    struct tcase {
        thw hw;
        uint8_t page;
        int source;  // -1: filled with 0xFF
    };
    const tcase cases[] = {
        {thw::dmg, 0xC1, 0xC100}, {thw::gbc, 0xC1, 0xC100},  {thw::dmg, 0xE0, 0xC000},
        {thw::dmg, 0xFE, 0xDE00}, {thw::dmg, 0xFF, 0xDF00},  {thw::gbc, 0xE0, -1},
        {thw::gbc, 0xFE, -1},     {thw::gbcdmg, 0xF0, -1},   {thw::dmg, 0x80, 0x8000},
        {thw::dmg, 0x01, 0x0100}, {thw::gbc, 0xDF, 0xDF00},
    };
    for (const tcase& t : cases) {
        start(op::haltloop, t.hw);
        runframes(1);
        fillwram();
        std::vector<uint8_t> before(gb->oam, gb->oam + 160);
        std::vector<uint8_t> expected(160, 0xFF);
        if (t.source >= 0)
            for (int i = 0; i < 160; i++)
                expected[i] = read(static_cast<uint16_t>(t.source + i));
        draw.log.clear();
        write(0xFF46, t.page);
        std::string name = std::string(t.hw == thw::dmg ? "DMG" : "GBC hardware") + ", page " + std::to_string(t.page);
        EXPECT_EQ(std::vector<uint8_t>(gb->oam, gb->oam + 160), before) << name << ": nothing copied yet";
        runframes(1);
        EXPECT_EQ(std::vector<uint8_t>(gb->oam, gb->oam + 160), expected) << name;
        EXPECT_EQ(read(0xFF46), t.page) << name;
        size_t changed = 0;
        for (int i = 0; i < 160; i++)
            changed += before[i] != expected[i];
        EXPECT_EQ(draw.calls('m').size(), changed) << name << ": the renderer hears of each changed byte";
    }
}

// The transfer starts two machine cycles after the write and copies a byte
// per cycle; OAM reads 0xFF to the CPU until the last byte is in.
TEST_F(Dma, OamDmaTakesOneCyclePerByte)
{
    struct tcase {
        int wait;  // NOPs between the DMA write and LD A,(HL)
        bool done;
    };
    const tcase cases[] = {{0, false}, {100, false}, {159, false}, {160, true}};
    for (const tcase& t : cases) {
        // Off the LCD, so only the transfer closes OAM; then LD HL,FE00 ;
        // LD A,C1 ; LDH (46),A ; NOPs ; LD A,(HL) ; PUSH AF.
        tcode code = op::ldsp(0xA100) + op::ldh(0x40, 0x00) + op::ldhl(0xFE00) + op::ldh(0x46, 0xC1) +
                     op::nops(t.wait) + tcode{0x7E} + op::pushaf + op::spin;
        start(code);
        fillwram();
        runframes(1);
        ASSERT_FALSE(probes.empty());
        EXPECT_EQ(probes.back().cpu.A, t.done ? read(0xC100) : 0xFF) << t.wait << " NOPs";
    }
}

// The copy works while the LCD holds OAM closed; the CPU still finds it
// closed afterwards.
TEST_F(Dma, OamDmaDuringPixelTransfer)
{
    for (thw hw : {thw::dmg, thw::gbc}) {
        start(op::haltloop, hw);
        runframes(1);
        fillwram();
        for (uint16_t a = 0xFE00; a < 0xFEA0; a++)
            write(a, 0x00);
        std::vector<uint8_t> seen;
        size_t calls = 0;
        draw.hook = [&](const tdrawcall& c) {
            if (c.kind == 's' && c.arg == 10) {
                draw.log.clear();
                write(0xFF46, 0xC2);
                seen.push_back(read(0xFE00));
            }
        };
        runframes(1);
        calls = draw.calls('m').size();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], 0xFF) << "OAM reads stay closed in pixel transfer";
        size_t changed = 0;
        for (int i = 0; i < 160; i++) {
            ASSERT_EQ(gb->oam[i], pattern(0x200 + i)) << i;
            changed += pattern(0x200 + i) != 0;
        }
        EXPECT_EQ(calls, changed);
    }
}

TEST_F(Dma, GeneralDmaLengthsAndRegisters)
{
    struct tcase {
        uint8_t control;
        uint16_t source, destination;
        int length;
    };
    const tcase cases[] = {
        {0x00, 0xC000, 0x8000, 16},
        {0x07, 0xC100, 0x8800, 128},
        {0x7F, 0xC000, 0x8000, 2048},
        {0x01, 0xC10F, 0x880F, 32},  // the low four bits are ignored
        {0x01, 0xD000, 0x1230, 32},  // the destination is always in VRAM
    };
    for (const tcase& t : cases) {
        start(op::haltloop, thw::gbc);
        runframes(1);
        fillwram();
        std::fill(std::begin(gb->vram), std::end(gb->vram), 0);
        hdmaaddresses(t.source, t.destination);
        draw.log.clear();
        write(0xFF55, t.control);

        const int source = (t.source & 0xFFF0) - 0xC000;
        const int destination = t.destination & 0x1FF0;
        std::string name = "HDMA5 " + std::to_string(t.control) + " from " + std::to_string(t.source);
        for (int i = 0; i < t.length; i++)
            ASSERT_EQ(gb->vram[destination + i], pattern(source + i)) << name << " byte " << i;
        EXPECT_EQ(gb->vram[destination + t.length], 0) << name << ": no more";
        if (destination > 0) {
            EXPECT_EQ(gb->vram[destination - 1], 0) << name;
        }
        EXPECT_EQ(read(0xFF55), 0xFF) << name;
        const int sourceafter = (t.source & 0xFFF0) + t.length;
        const int destafter = (destination + t.length) & 0x1FF0;
        EXPECT_EQ(read(0xFF51), sourceafter >> 8 & 0xFF) << name;
        EXPECT_EQ(read(0xFF52), sourceafter & 0xFF) << name;
        EXPECT_EQ(read(0xFF53), destafter >> 8) << name;
        EXPECT_EQ(read(0xFF54), destafter & 0xFF) << name;
        size_t changed = 0;
        for (int i = 0; i < t.length; i++)
            changed += pattern(source + i) != 0;
        EXPECT_EQ(draw.calls('v').size(), changed) << name << ": the renderer hears of each changed byte";
    }
}

// A source in VRAM yields two substitute bytes (0x3E when the source
// starts in VRAM, else 0x0F), then 0xFF for the rest; destinations wrap
// inside VRAM.
TEST_F(Dma, GeneralDmaSourceInVram)
{
    struct tcase {
        uint16_t source, destination;
        std::vector<uint8_t> expected;  // then 0xFF up to 32 bytes
    };
    std::vector<uint8_t> fromrom;
    for (int i = 0; i < 16; i++)
        fromrom.push_back(static_cast<uint8_t>(0xA0 + i));
    std::vector<uint8_t> romthenvram = fromrom;
    romthenvram.insert(romthenvram.end(), {0x0F, 0x0F});
    const tcase cases[] = {
        {0x8800, 0x9000, {0x3E, 0x3E}},
        {0x9FF0, 0x8000, {0x3E, 0x3E}},  // still 0xFF after leaving VRAM
        {0x7FF0, 0x8000, romthenvram},
        {0xC000, 0x9FF0, {}},             // wraps to 0x8000
    };
    for (const tcase& t : cases) {
        start(op::haltloop, thw::gbc, {{0x7FF0, fromrom}});
        runframes(1);
        fillwram();
        for (int i = 0; i < 0x2000; i++)
            gb->vram[i] = 0x11;
        hdmaaddresses(t.source, t.destination);
        write(0xFF55, 0x01);
        std::vector<uint8_t> got;
        for (int i = 0; i < 32; i++)
            got.push_back(gb->vram[(t.destination + i) & 0x1FFF]);
        std::vector<uint8_t> expected = t.expected;
        if (t.source == 0xC000)
            for (int i = 0; i < 32; i++)
                expected.push_back(pattern(i));
        expected.resize(32, 0xFF);
        EXPECT_EQ(got, expected) << "from " << std::hex << t.source << " to " << t.destination;
    }
}

// The general DMA holds the CPU: one unit per byte passes for the LCD and
// the timer before the next instruction, at both speeds.
TEST_F(Dma, GeneralDmaTakesTime)
{
    struct tcase {
        bool doublespeed;
        uint8_t control;
        int32_t instructions;  // PUSH AF, LD A,n and LDH (55),A
    };
    const tcase cases[] = {{false, 0x7F, 18}, {false, 0x00, 18}, {true, 0x7F, 9}, {true, 0x03, 9}};
    for (const tcase& t : cases) {
        // XOR A ; LDH (FF),A ends a CPU run, so the probe after it is timed.
        tcode code =
            op::clearif + tcode{0xE0, 0xFF} + op::pushaf + op::ldh(0x55, t.control) + op::pushaf + op::haltloop;
        if (t.doublespeed)
            code = op::ldh(0x4D, 0x01) + tcode{0x10, 0x00} + code;
        start(op::halt + code, thw::gbc);
        gb->cpu.SP = 0xA100;
        write(0xFFFF, 0x01);  // wake at VBlank, when VRAM is open
        write(0xFF0F, 0x00);
        hdmaaddresses(0xC000, 0x8000);
        runframes(2);
        ASSERT_EQ(gb->doublespeed, t.doublespeed);
        ASSERT_EQ(probes.size(), 4u);
        const int32_t length = ((t.control & 0x7F) + 1) * 16;
        std::string name =
            std::string(t.doublespeed ? "double" : "normal") + " speed, " + std::to_string(length) + " bytes";
        EXPECT_EQ(elapsed(probes[1].time, probes[3].time), t.instructions + length) << name;
        // The LCD kept its pace through the pause: VBlank still lasts 10 lines.
        auto ends = draw.calls('e');
        auto begins = draw.calls('b');
        ASSERT_EQ(ends.size(), 2u) << name;
        ASSERT_EQ(begins.size(), 2u) << name;
        EXPECT_EQ(elapsed(ends[0].time, begins[1].time), 10 * 228) << name;
    }
}

// An HBlank DMA copies 16 bytes at each HBlank; HDMA5 counts down the
// blocks left and reads 0xFF when done. Writing bit 7 clear stops it.
TEST_F(Dma, HblankDma)
{
    for (bool stop : {false, true}) {
        start(op::haltloop, thw::gbc);
        runframes(1);
        fillwram();
        std::fill(std::begin(gb->vram), std::end(gb->vram), 0);
        hdmaaddresses(0xC000, 0x8000);
        write(0xFF55, 0x83);
        EXPECT_EQ(read(0xFF55), 0x03);
        EXPECT_EQ(gb->vram[0], 0) << "nothing before the first HBlank";

        std::vector<std::pair<uint8_t, int>> seen;  // HDMA5, bytes copied, at each drawline
        draw.hook = [&](const tdrawcall& c) {
            if (c.kind == 'd' && c.arg < 6) {
                int copied = 0;
                while (copied < 96 && gb->vram[copied] == pattern(copied))
                    copied++;
                seen.push_back({read(0xFF55), copied});
                if (stop && c.arg == 2)
                    write(0xFF55, 0x00);
            }
        };
        runframes(1);
        std::vector<std::pair<uint8_t, int>> expected;
        if (!stop)
            expected = {{0x03, 0}, {0x02, 16}, {0x01, 32}, {0x00, 48}, {0xFF, 64}, {0xFF, 64}};
        else
            expected = {{0x03, 0}, {0x02, 16}, {0x01, 32}, {0x81, 32}, {0x81, 32}, {0x81, 32}};
        EXPECT_EQ(seen, expected) << (stop ? "stopped after two blocks" : "four blocks");
        EXPECT_EQ(read(0xFF55), stop ? 0x81 : 0xFF);
    }
}

// HDMA5 = 0x80 outside pixel transfer copies its one block at once.
TEST_F(Dma, SingleBlockAtOnce)
{
    for (bool hblank : {false, true}) {
        start(op::haltloop, thw::gbc);
        runframes(1);
        fillwram();
        std::fill(std::begin(gb->vram), std::end(gb->vram), 0);
        hdmaaddresses(0xC020, 0x8100);
        std::vector<uint8_t> seen;
        auto single = [&] {
            write(0xFF55, 0x80);
            seen.push_back(read(0xFF55));
            seen.push_back(gb->vram[0x100]);
            seen.push_back(gb->vram[0x10F]);
            seen.push_back(gb->vram[0x110]);
        };
        if (hblank) {
            draw.hook = [&](const tdrawcall& c) {
                if (c.kind == 'd' && c.arg == 7)
                    single();
            };
            runframes(1);
        } else {
            single();  // VBlank
        }
        EXPECT_EQ(seen, (std::vector<uint8_t>{0xFF, pattern(0x20), pattern(0x2F), 0x00}))
            << (hblank ? "HBlank" : "VBlank");
        EXPECT_EQ(read(0xFF55), 0xFF);
        EXPECT_EQ(gb->vram[0x110], 0x00) << "one block only";
    }
}

// Started in an HBlank whose block has been copied, an HBlank DMA copies
// its first block at once; HDMA5 then counts the blocks left.
TEST_F(Dma, HblankDmaStartedInHblank)
{
    // Woken by the HBlank STAT request: LD A,0x81 ; LDH (55),A ;
    // LDH A,(55) ; PUSH AF.
    const tcode setup = op::ldh(0x51, 0xC0) + op::ldh(0x52, 0x00) + op::ldh(0x53, 0x80) + op::ldh(0x54, 0x00) +
                        op::ldh(0x41, 0x08) + op::ldh(0xFF, 0x02) + op::clearif + op::ldsp(0xA100);
    start(setup + op::halt + op::ldh(0x55, 0x81) + op::ldhread(0x55) + op::pushaf + op::spin, thw::gbc);
    fillwram();
    std::fill(std::begin(gb->vram), std::end(gb->vram), 0);
    runframes(1);
    auto a = probesat(0xA0FF);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].value, 0x00) << "HDMA5 right after the write: one block left";
    EXPECT_EQ(read(0xFF55), 0xFF);
    EXPECT_EQ(gb->vram[31], pattern(31));
    EXPECT_EQ(gb->vram[32], 0x00);
}

// Written during pixel transfer, HDMA5 = 0x80 ends pixel transfer at once:
// the line is drawn right after the writing instruction, the block copied
// (16 units), and the line ends 98 units later.
TEST_F(Dma, SingleBlockCutsPixelTransfer)
{
    // Woken by mode 2 at 2 units into line 0; LD A,0x80 ; LDH (55),A end
    // at 2 + 2 x 44 + 10 = 100, in pixel transfer.
    start(op::halt + op::nops(44) + op::ldh(0x55, 0x80) + op::pushaf + op::spin, thw::gbc);
    runframes(1);
    fillwram();
    std::fill(std::begin(gb->vram), std::end(gb->vram), 0);
    hdmaaddresses(0xC040, 0x8200);
    gb->cpu.SP = 0xA100;
    write(0xFF41, 0x20);
    write(0xFFFF, 0x02);
    write(0xFF0F, 0x00);
    draw.log.clear();
    runframes(1);
    ASSERT_EQ(probes.size(), 2u);
    auto lines = draw.calls('d');
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].arg, 0);
    const int32_t written = lines[0].now;
    auto starts = draw.calls('s');
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(elapsed(starts[0].time, written), 100 - 62) << "drawn when the write ended";
    EXPECT_EQ(elapsed(written, probes[0].time), 16) << "the block's time";
    EXPECT_EQ(elapsed(written, starts[1].time), 16 + 98 + 62) << "the line ends 98 units after the block";
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(gb->vram[0x200 + i], pattern(0x40 + i));
    EXPECT_EQ(read(0xFF55), 0xFF);
}

// The VRAM DMA exists only in GBC mode. Started with the LCD off, an HBlank
// DMA copies its first block at once and the rest waits for the LCD.
TEST_F(Dma, HdmaOnlyInGbcModeAndWithTheLcdOn)
{
    start(op::haltloop, thw::gbcdmg);
    runframes(1);
    fillwram();
    hdmaaddresses(0xC000, 0x8000);
    write(0xFF55, 0x00);
    write(0xFF55, 0x81);
    runframes(1);
    EXPECT_EQ(gb->vram[0], 0x00);
    EXPECT_EQ(read(0xFF55), 0xFF);

    start(op::haltloop, thw::gbc);
    runframes(1);
    fillwram();
    std::fill(std::begin(gb->vram), std::end(gb->vram), 0);
    write(0xFF40, 0x11);
    hdmaaddresses(0xC000, 0x8000);
    write(0xFF55, 0x81);
    EXPECT_EQ(read(0xFF55), 0x00);
    runframes(2);
    EXPECT_EQ(read(0xFF55), 0x00);
    EXPECT_EQ(gb->vram[15], pattern(15));
    EXPECT_EQ(gb->vram[16], 0x00);
    write(0xFF40, 0x91);
    runframes(1);
    EXPECT_EQ(read(0xFF55), 0xFF);
    EXPECT_EQ(gb->vram[31], pattern(31));
}

}  // namespace
