// The Super Game Boy: packets as the program pulses them through the joypad
// port, the commands, transfers by screen, the coloured picture, the mask,
// and the state it saves.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderfixture.h"
#include "video/gbdrawruxsgb.h"
#include "video/sgb.h"

namespace {

using tbytes = std::vector<uint8_t>;

enum tcode {
    pal01 = 0, pal23 = 1, pal03 = 2, pal12 = 3, attrblk = 4, attrlin = 5, attrdiv = 6, attrchr = 7,
    palset = 10, paltrn = 11, mltreq = 17, chrtrn = 19, pcttrn = 20, attrtrn = 21, attrset = 22, masken = 23,
};

constexpr uint16_t red = 0x001F, green = 0x03E0, blue = 0x7C00, white = 0x7FFF;
constexpr uint32_t redpal = 0x0000FF, greenpal = 0x00FF00, bluepal = 0xFF0000;  // red in the low byte

class sgbtest : public rendertest {
public:
    void SetUp() override {
        rendertest::SetUp();
        auto d = std::make_unique<tgbdrawruxsgb>();
        d->vram = vram;
        d->oam = oam;
        d->palram = palram;
        d->reglog = log;
        d->gfxout = sink.get();
        d->lcdc = 0x91;  // background only, unsigned tile data
        d->bgp = 0xE4;
        d->sgbmode = true;
        d->sgb = &sgb;
        sgbdraw = d.get();
        draw = std::move(d);
        sgb.draw = sgbdraw;
        start();
        sgb.resetsgb();
    }

    // --- the joypad port, as a program drives it
    void put(uint8_t v) {
        sgb.joypadwrite(v, p1);
        p1 = v;
    }
    void resetpulse() { put(0x00), put(0x30); }
    void bit(int b) { put(b ? 0x10 : 0x20), put(0x30); }
    void packet(const uint8_t* bytes, int stopbit = 0) {
        resetpulse();
        for (int i = 0; i < 128; ++i) bit((bytes[i / 8] >> (i & 7)) & 1);
        bit(stopbit);
    }
    // Packets of 16 bytes exactly as given (zero-padded).
    void raw(tbytes bytes) {
        bytes.resize((bytes.size() + 15) / 16 * 16);
        for (size_t i = 0; i < bytes.size(); i += 16) packet(bytes.data() + i);
    }
    // A command with its data from byte 1 on, in as many packets as needed.
    void command(int code, tbytes data = {}) {
        const int count = static_cast<int>((data.size() + 1 + 15) / 16);
        data.insert(data.begin(), static_cast<uint8_t>(code * 8 + count));
        raw(data);
    }
    static tbytes words(std::initializer_list<uint16_t> list) {
        tbytes out;
        for (uint16_t w : list) out.push_back(static_cast<uint8_t>(w)), out.push_back(static_cast<uint8_t>(w >> 8));
        return out;
    }

    int cell(int x, int y) const { return (sgb.sgb_attr[y * 5 + x / 4] >> (6 - 2 * (x & 3))) & 3; }
    void fillattr(int palette) { std::memset(sgb.sgb_attr, 0x55 * palette, sizeof sgb.sgb_attr); }
    std::string attrmap() const {
        std::string s;
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 20; ++x) s += static_cast<char>('0' + cell(x, y));
            s += '\n';
        }
        return s;
    }
    std::string attrmap(const std::function<int(int, int)>& f) const {
        std::string s;
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 20; ++x) s += static_cast<char>('0' + f(x, y));
            s += '\n';
        }
        return s;
    }

    // Every screen cell shows colour 3 of the background.
    void solidscreen(int colour = 3) { solidtile(0, 0, colour); }

    // One frame as the machine runs it: each line drawn, then captured.
    void runframe() {
        draw->framebegin();
        for (int ly = 0; ly < 144; ++ly) {
            draw->linestart(ly);
            draw->drawline(ly);
            sgb.linecapture(ly);
        }
        draw->frameend();
    }
    uint32_t colourat(int x, int y) const { return sink->pal[at(x, y)]; }

    tsgb sgb;
    tgbdrawruxsgb* sgbdraw = nullptr;
    uint8_t p1 = 0x30;
};

// ---- reception

TEST_F(sgbtest, PacketsCountOnlyWhenWellFormed) {
    struct tcase {
        const char* name;
        std::function<void(sgbtest&, const uint8_t*)> send;
        bool runs;
    };
    const tcase cases[] = {
        {"a packet with a zero stop bit", [](sgbtest& t, const uint8_t* p) { t.packet(p); }, true},
        {"a one as the stop bit", [](sgbtest& t, const uint8_t* p) { t.packet(p, 1); }, false},
        {"a data pulse straight after the reset pulse",
         [](sgbtest& t, const uint8_t* p) {
             t.put(0x00);
             t.put(0x20);  // leaves the reset level by pulling P14 low: no idle level between
             t.put(0x30);
             for (int i = 0; i < 128; ++i) t.bit((p[i / 8] >> (i & 7)) & 1);
             t.bit(0);
         },
         false},
        {"a reset pulse in the middle starts again",
         [](sgbtest& t, const uint8_t* p) {
             t.resetpulse();
             for (int i = 0; i < 40; ++i) t.bit(1);
             t.packet(p);
         },
         true},
        {"a first packet that counts 0 packets",
         [](sgbtest& t, const uint8_t* p) {
             uint8_t copy[16];
             std::memcpy(copy, p, 16);
             copy[0] = pal01 * 8;
             t.packet(copy);
         },
         false},
    };
    for (const tcase& c : cases) {
        sgb.resetsgb();
        p1 = 0x30;
        tbytes bytes = words({0, red});
        bytes.insert(bytes.begin(), pal01 * 8 + 1);
        bytes.resize(16);
        c.send(*this, bytes.data());
        EXPECT_EQ(sgb.sgb_palset != 0, c.runs) << c.name;
        EXPECT_EQ(sgb.sgb_pal[1] == red, c.runs) << c.name;
        EXPECT_EQ(sgb.sgb_xfer_busy, 0) << c.name;
    }
}

// A command of several packets runs once the last has arrived; the log
// keeps it whole for the packet viewer.
TEST_F(sgbtest, MultiPacketCommandsRunWhenComplete) {
    tbytes data = {30};  // 30 lines: three packets
    for (int i = 0; i < 30; ++i) data.push_back(static_cast<uint8_t>(0x80 | 0x20 | (i % 18)));
    data.resize(47);
    tbytes bytes = data;
    bytes.insert(bytes.begin(), attrlin * 8 + 3);
    packet(bytes.data());
    packet(bytes.data() + 16);
    EXPECT_EQ(cell(0, 0), 0) << "two packets of three";
    packet(bytes.data() + 32);
    EXPECT_EQ(cell(0, 0), 1);
    ASSERT_EQ(sgb.packetlog.entries().size(), 1u);
    EXPECT_EQ(sgb.packetlog.entries().back().count, 3);
    EXPECT_EQ(sgb.sgb_packet_current, 0);
}

TEST_F(sgbtest, PacketLogLinesForTheViewer) {
    tsgbpacketlog::tcommand one;
    one.count = 1;
    one.data[0] = 0x01;
    one.data[1] = 0xAB;
    EXPECT_EQ(tsgbpacketlog::lines(one),
              std::vector<std::string>{"1 00 PAL01    01.AB.00.00 00.00.00.00 00.00.00.00 00.00.00.00"});
    tsgbpacketlog::tcommand unknown = one;
    unknown.data[0] = 0xC8;
    EXPECT_EQ(tsgbpacketlog::lines(unknown)[0].substr(0, 14), "1 19 unknown  ");
    tsgbpacketlog::tcommand two;
    two.count = 2;
    two.data[0] = attrlin * 8 + 2;
    const std::vector<std::string> lines = tsgbpacketlog::lines(two);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 14), "2 05 ATTR_LIN ");
    EXPECT_EQ(lines[1], std::string(14, ' ') + "00.00.00.00 00.00.00.00 00.00.00.00 00.00.00.00");
}

// ---- palettes

TEST_F(sgbtest, PaletteCommandsSetTheirPairAndShareColourZero) {
    struct tcase {
        int code, a, b;
    };
    for (tcase c : {tcase{pal01, 0, 1}, {pal23, 2, 3}, {pal03, 0, 3}, {pal12, 1, 2}}) {
        sgb.resetsgb();
        command(c.code, words({blue, red, red, red, green, green, green}));
        for (int p = 0; p < 8; ++p) EXPECT_EQ(sgb.sgb_pal[16 * p], blue) << "colour 0 of palette " << p;
        EXPECT_EQ(sgb.sgb_pal[16 * c.a + 3], red) << c.code;
        EXPECT_EQ(sgb.sgb_pal[16 * c.b + 3], green) << c.code;
        for (int p = 0; p < 4; ++p) {
            if (p == c.a || p == c.b) continue;
            EXPECT_NE(sgb.sgb_pal[16 * p + 3], red) << c.code << " touched " << p;
        }
        // The screen indices take the new colours.
        EXPECT_EQ(sink->pal[4 + 4 * c.a + 3], redpal) << c.code;
        EXPECT_EQ(sink->pal[4 + 4 * c.b + 3], greenpal) << c.code;
        EXPECT_EQ(sink->pal[68], bluepal) << "border colour 0 too";
    }
    EXPECT_TRUE(sgbdraw->sgbpalchanged);
}

// ---- the attribute map

TEST_F(sgbtest, AttributeCommandsPaintTheCells) {
    using tfn = std::function<int(int, int)>;
    struct tcase {
        const char* name;
        int code;
        tbytes data;
        tfn expect;  // over a map of palette 3
    };
    const tcase cases[] = {
        {"ATTR_BLK inside, line and outside", attrblk, {1, 0x07, 0x1 | 0x2 << 2 | 0x0 << 4, 2, 3, 6, 8},
         [](int x, int y) {
             if (x > 2 && x < 6 && y > 3 && y < 8) return 1;
             if (x >= 2 && x <= 6 && y >= 3 && y <= 8) return 2;
             return 0;
         }},
        {"ATTR_BLK inside only colours the frame too", attrblk, {1, 0x01, 0x1, 2, 3, 6, 8},
         [](int x, int y) { return x >= 2 && x <= 6 && y >= 3 && y <= 8 ? 1 : 3; }},
        {"ATTR_BLK outside, whose frame line takes the outside palette", attrblk, {1, 0x04, 0x20, 2, 0, 6, 8},
         [](int x, int y) { return x > 2 && x < 6 && y > 0 && y < 8 ? 3 : 2; }},
        {"ATTR_BLK with no data sets", attrblk, {0, 0x07, 0x11, 0, 0, 19, 17}, [](int, int) { return 3; }},
        {"ATTR_BLK with 19 data sets", attrblk, {19, 0x07, 0x11, 0, 0, 19, 17}, [](int, int) { return 3; }},
        {"ATTR_LIN a row and a column", attrlin, {2, 0x80 | 0x20 | 4, 0x40 | 7},
         [](int x, int y) { return x == 7 ? 2 : y == 4 ? 1 : 3; }},
        {"ATTR_LIN lines off the screen", attrlin, {2, 0x80 | 18, 20}, [](int, int) { return 3; }},
        {"ATTR_LIN with 111 entries", attrlin, {111, 0x80}, [](int, int) { return 3; }},
        {"ATTR_DIV by columns", attrdiv, {0x01 | 0x2 << 2 | 0x0 << 4, 9},
         [](int x, int) { return x < 9 ? 2 : x == 9 ? 0 : 1; }},
        {"ATTR_DIV by rows", attrdiv, {0x40 | 0x01 | 0x2 << 2 | 0x0 << 4, 17},
         [](int, int y) { return y < 17 ? 2 : 0; }},
        {"ATTR_DIV beyond the screen", attrdiv, {0x01 | 0x2 << 2, 25}, [](int, int) { return 2; }},
        {"ATTR_CHR across, then down", attrchr, {18, 0, 3, 0, 0, 0x1B},
         [](int x, int y) { return y == 0 && x == 18 ? 0 : y == 0 && x == 19 ? 1 : y == 1 && x == 0 ? 2 : 3; }},
        {"ATTR_CHR down, then right", attrchr, {0, 16, 3, 0, 1, 0x1B},
         [](int x, int y) { return x == 0 && y == 16 ? 0 : x == 0 && y == 17 ? 1 : x == 1 && y == 0 ? 2 : 3; }},
        {"ATTR_CHR stops at the end of the screen", attrchr, {19, 17, 0xFF, 0xFF, 0, 0x00},
         [](int x, int y) { return x == 19 && y == 17 ? 0 : 3; }},
        {"ATTR_CHR starting off the screen", attrchr, {20, 0, 4, 0, 0, 0x00}, [](int, int) { return 3; }},
    };
    for (const tcase& c : cases) {
        fillattr(3);
        command(c.code, c.data);
        EXPECT_EQ(attrmap(), attrmap(c.expect)) << c.name;
    }
}

// ---- transfers through the screen

class sgbtransfertest : public sgbtest {
protected:
    // The screen shows tiles 0-255 in reading order, 20 per row, whose
    // VRAM bytes are `block` (BGP E4: the screen shows the colour numbers).
    void show(const tbytes& block) {
        for (int i = 0; i < 4096; ++i) poke(0, i, block[i]);
        for (int r = 0; r < 18; ++r)
            for (int c = 0; c < 20; ++c) poke(0, 0x1800 + r * 32 + c, static_cast<uint8_t>(std::min(r * 20 + c, 255)));
        draw->bgp = 0xE4;
    }
    // Request, one frame captured, applied at the start of the next.
    // An empty block keeps what the screen shows now.
    void transfer(int code, const tbytes& block, tbytes data = {}) {
        if (!block.empty()) show(block);
        command(code, data);
        for (int i = 0; i < 3; ++i) runframe();
    }
    static tbytes pattern(int seed) {
        tbytes b(4096);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed + i / 256);
        return b;
    }
};

TEST_F(sgbtransfertest, BlocksGoWhereTheirCommandSays) {
    const tbytes block = pattern(3);
    transfer(paltrn, block);
    EXPECT_EQ(sgb.sgb_rampal[5], block[10] | block[11] << 8);
    EXPECT_EQ(sgb.sgb_trn_status, 0);

    transfer(attrtrn, block);
    EXPECT_EQ(0, std::memcmp(sgb.sgb_atf, block.data(), sizeof sgb.sgb_atf));

    transfer(chrtrn, block, {1});
    EXPECT_EQ(0, std::memcmp(sgb.sgb_chardata + 4096, block.data(), 4096)) << "tiles 128-255";
    EXPECT_TRUE(sgb.sgb_hasborder);

    transfer(pcttrn, block);
    EXPECT_EQ(sgb.sgb_pct_map[3], block[6] | block[7] << 8);
    EXPECT_EQ(sgb.sgb_pal[4 * 16 + 1], (block[2048 + 2] | block[2048 + 3] << 8) & 0x7FFF);
    EXPECT_EQ(sgb.sgb_pal[4 * 16], sgb.sgb_pal[0]) << "the border's colour 0 stays the shared one";
}

// What the screen shows is what is sent: BGP applies, and lines below 104
// carry nothing.
TEST_F(sgbtransfertest, TheBlockIsThePictureShown) {
    tbytes block = pattern(9);
    show(block);
    draw->bgp = 0x1B;  // colours reversed
    command(attrtrn);
    for (int i = 0; i < 3; ++i) runframe();
    for (int i = 0; i < 4050; ++i) ASSERT_EQ(sgb.sgb_atf[i], static_cast<uint8_t>(~block[i])) << i;

    // Map rows 13 and below (lines 104 on) show tile 1, the rest tile 0:
    // tile 1 is not in the block, and nothing from those lines is sent.
    sgb.resetsgb();
    show(tbytes(4096, 0));
    solidtile(0, 1, 3);
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 20; ++c) poke(0, 0x1800 + r * 32 + c, r >= 13 ? 1 : 0);
    transfer(paltrn, {}, {});
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(sgb.sgb_rampal[i], 0) << i;
}

// A request waits for the one before it; packets still arrive meanwhile.
TEST_F(sgbtransfertest, RequestsWhileOneIsPendingAreIgnored) {
    show(pattern(1));
    command(pcttrn);
    command(chrtrn, {1});
    command(pal01, words({white, red}));
    EXPECT_EQ(sgb.sgb_trn_select, 2);
    EXPECT_EQ(sgb.sgb_chr_trn_select, 0);
    EXPECT_EQ(sgb.sgb_pal[1], red);
    const tbytes tilesbefore(sgb.sgb_chardata, sgb.sgb_chardata + 8192);
    for (int i = 0; i < 3; ++i) runframe();
    const tbytes block = pattern(1);
    EXPECT_EQ(sgb.sgb_pct_map[1], block[2] | block[3] << 8) << "the map arrived";
    EXPECT_EQ(sgb.sgb_trn_status, 0);
    EXPECT_EQ(tbytes(sgb.sgb_chardata, sgb.sgb_chardata + 8192), tilesbefore);
}

// ---- the picture

TEST_F(sgbtransfertest, CellsTakeTheirPaletteAndTheBorderCoversTheScreen) {
    // Border tile 1, colour 1 everywhere, in palette 4 over the screen's
    // first cell; the rest of the map tile 0 in palette 0 (colour 0).
    tbytes tiles(4096, 0);
    for (int r = 0; r < 8; ++r) tiles[32 + 2 * r] = 0xFF;
    transfer(chrtrn, tiles, {0});
    tbytes map(4096, 0);
    map[2 * (5 * 32 + 6)] = 0x01;
    map[2 * (5 * 32 + 6) + 1] = 0x10;
    map[2048 + 2] = blue & 0xFF;
    map[2048 + 3] = blue >> 8;
    transfer(pcttrn, map);

    for (int i = 0; i < 0x400; ++i) poke(0, 0x1800 + i, 0);
    solidscreen(3);
    command(pal01, words({white, 0, 0, red, 0, 0, green}));
    command(attrdiv, {0x01, 10});  // columns 0-10 palette 0, 11-19 palette 1
    runframe();
    EXPECT_EQ(at(0, 0), 68 + 1) << "the border tile";
    EXPECT_EQ(colourat(7, 7), bluepal);
    EXPECT_EQ(at(8, 0), 4 + 3) << "beside it the screen";
    EXPECT_EQ(colourat(87, 143), redpal);
    EXPECT_EQ(colourat(88, 0), greenpal);
    EXPECT_EQ(sgb.borderbitmap.rgb(48, 40), 0x0000FFu);
    EXPECT_EQ(sgb.borderbitmap.rgb(0, 0), 0xFFFFFFu) << "colour 0, the shared one";

    activesettings.Border = 0;
    runframe();
    EXPECT_EQ(at(0, 0), 4 + 3) << "no border, nothing over the screen";
}

// A line with a video register write in pixel transfer is drawn dot by dot,
// and still takes its cells' palettes.
TEST_F(sgbtest, LinesWithMidLineWritesKeepTheirCellPalettes) {
    solidscreen(3);
    command(pal01, words({white, 0, 0, red, 0, 0, green}));
    command(attrdiv, {0x01, 10});
    runframe();
    log[0] = {0xFF43, 0, 0, 8, 100};
    draw->framebegin();
    draw->linestart(20);
    draw->reglogcount = 1;
    draw->drawline(20);
    draw->reglogcount = 0;
    draw->frameend();
    draw->scx = 0;
    EXPECT_EQ(colourat(87, 20), redpal);
    EXPECT_EQ(colourat(88, 20), greenpal);
}

TEST_F(sgbtest, NoColoursModeDrawsDmgShades) {
    activesettings.SGBnocolors = true;
    start();
    sgb.resetsgb();
    solidscreen(3);
    command(pal01, words({white, 0, 0, red}));
    runframe();
    EXPECT_EQ(at(0, 0), 4 + 3);
    EXPECT_EQ(colourat(0, 0), draw->dmgcolors[3]) << "the DMG scheme, not the SGB colour";
    EXPECT_EQ(sgb.sgb_pal[3], red) << "the packet is still taken";
}

TEST_F(sgbtest, MaskModes) {
    solidscreen(3);
    command(pal01, words({green, 0, 0, red}));
    runframe();

    command(masken, {1});  // freeze: frames go on, nothing is presented
    EXPECT_EQ(sgb.sgb_screen_frozen, 1);
    command(pal01, words({blue, 0, 0, blue}));
    EXPECT_NE(sink->pal[7], bluepal) << "colours are stored but not shown";

    command(masken, {2});  // blank: colour 0 as it was when masked
    runframe();
    EXPECT_EQ(at(80, 70), 4);
    EXPECT_EQ(colourat(80, 70), greenpal) << "colour 0, not black";

    command(masken, {0});
    runframe();
    EXPECT_EQ(at(80, 70), 4 + 3) << "the picture is back";
    EXPECT_EQ(colourat(80, 70), bluepal) << "with the colours sent meanwhile";
}

// ---- multiplayer

TEST_F(sgbtest, MultiplayerRequestsAndPlayerStepping) {
    struct tcase {
        int mode, max, first, second;
    };
    // The first request reports the highest player; a second starts at 0.
    for (tcase c : {tcase{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 0, 0, 0}, {3, 3, 3, 0}}) {
        sgb.resetsgb();
        command(mltreq, {static_cast<uint8_t>(c.mode)});
        EXPECT_EQ(sgb.sgb_joypad_max, c.max) << c.mode;
        EXPECT_EQ(sgb.sgb_joypad_current, c.first) << c.mode;
        command(mltreq, {static_cast<uint8_t>(c.mode)});
        EXPECT_EQ(sgb.sgb_joypad_current, c.second) << c.mode;
    }
    // With four players, reading P14 then P15 and releasing steps the player.
    sgb.resetsgb();
    command(mltreq, {3});
    command(mltreq, {3});
    std::vector<int> players;
    for (int i = 0; i < 5; ++i) {
        put(0x20), put(0x10), put(0x30);
        players.push_back(sgb.sgb_joypad_current);
    }
    EXPECT_EQ(players, (std::vector<int>{1, 2, 3, 0, 1}));
    put(0x20), put(0x30);
    EXPECT_EQ(sgb.sgb_joypad_current, 1) << "one line alone does not step";
}

// ---- reset and save states

TEST_F(sgbtest, ResetGivesTheBlackFrameAndPlainShades) {
    command(pal01, words({red, red, red, red}));
    command(mltreq, {1});
    sgb.resetsgb();
    EXPECT_FALSE(sgb.sgb_palset);
    EXPECT_EQ(sgb.sgb_joypad_max, 0);
    EXPECT_EQ(sgb.sgb_pct_map[0], 0x1CFF);
    EXPECT_EQ(sgb.sgb_pct_map[5 * 32 + 6], 0);
    EXPECT_EQ(sgb.borderbitmap.rgb(10, 10), 0u);
    // The DMG scheme, to 5 bits a channel, until the program sets colours.
    auto fivebits = [](uint32_t c) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const uint32_t v = (c >> shift & 0xFF) >> 3;
            out |= (v * 8 + v / 4) << shift;
        }
        return out;
    };
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sink->pal[4 + c], fivebits(draw->dmgcolors[c])) << c;
    EXPECT_FALSE(sgb.overlayline[0]);
}

TEST_F(sgbtest, SaveStateRoundTrip) {
    std::map<std::string, tbytes> chunks;
    std::vector<std::string> order;
    auto block = [&](const std::string& name, const void* data, int32_t size) {
        order.push_back(name);
        const auto* p = static_cast<const uint8_t*>(data);
        chunks[name] = tbytes(p, p + size);
    };
    auto integer = [&](const std::string& name, int32_t v) {
        order.push_back(name);
        chunks[name] = tbytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    };
    command(pal01, words({red, green, blue, white}));
    command(attrdiv, {0x01, 10});
    command(mltreq, {3});
    command(chrtrn, {1});
    sgb.linecapture(0);  // capturing: the block is saved too
    sgb.sgb_pct_map[7] = 0x1234;
    sgb.savestate(block, integer);
    ASSERT_EQ(order.front(), "sgb_xfer_startbit");
    ASSERT_EQ(order.back(), "sgb_palset");
    EXPECT_EQ(chunks["sgb_pct_map"].size(), 2048u);
    EXPECT_EQ(chunks["sgb_pct_map"][14], 0x34);
    EXPECT_EQ(chunks.count("sgb_vram_data"), 1u);

    tsgb fresh;
    for (const std::string& name : order) {
        const tbytes& b = chunks[name];
        EXPECT_TRUE(fresh.loadchunk({name, b.data(), static_cast<int32_t>(b.size())})) << name;
    }
    EXPECT_FALSE(fresh.loadchunk({"SGB_PAL", chunks["sgb_pal"].data(), 256})) << "not ours";
    EXPECT_EQ(0, std::memcmp(fresh.sgb_pal, sgb.sgb_pal, sizeof sgb.sgb_pal));
    EXPECT_EQ(0, std::memcmp(fresh.sgb_attr, sgb.sgb_attr, sizeof sgb.sgb_attr));
    EXPECT_EQ(fresh.sgb_pct_map[7], 0x1234);
    EXPECT_EQ(fresh.sgb_joypad_max, 3);
    EXPECT_EQ(fresh.sgb_trn_status, 2);
    EXPECT_EQ(fresh.sgb_chr_trn_select, 128);
    EXPECT_TRUE(fresh.sgb_palset);
    EXPECT_EQ(fresh.borderbitmap.rgb(0, 0), sgb.borderbitmap.rgb(0, 0));

    // Idle: no transfer block in the state.
    sgb.sgb_trn_status = 0;
    chunks.clear();
    sgb.savestate(block, integer);
    EXPECT_EQ(chunks.count("sgb_vram_data"), 0u);
}

TEST_F(sgbtest, DamagedStatesAreRefusedOrKeptInRange) {
    const uint8_t three[3] = {};
    EXPECT_THROW(sgb.loadchunk({"sgb_pal", three, 3}), std::runtime_error);
    EXPECT_THROW(sgb.loadchunk({"sgb_joypad_max", three, 3}), std::runtime_error);
    const uint8_t big[4] = {0x63, 0, 0, 0};
    for (const char* name : {"sgb_packet_current", "sgb_xfer_offset", "sgb_trn_status", "sgb_chr_trn_select"})
        EXPECT_TRUE(sgb.loadchunk({name, big, 4}));
    // Packets and transfers after such a state stay inside their buffers.
    command(pal01, words({red}));
    command(chrtrn, {1});
    for (int i = 0; i < 3; ++i) runframe();
    SUCCEED();
}

}  // namespace
