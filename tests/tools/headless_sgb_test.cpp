// Programs built here talk to the Super Game Boy as games do: packets
// pulsed through the joypad port, blocks shown on the screen for a
// transfer. Each is judged by the picture rux-headless writes.
#include <initializer_list>

#include "headlessfixture.h"
#include "video/imagefile.h"

namespace {

using tbytes = std::vector<uint8_t>;

enum tcode { pal01 = 0, attrblk = 4, attrlin = 5, attrdiv = 6, palset = 10, paltrn = 11, chrtrn = 19,
             pcttrn = 20, attrtrn = 21, attrset = 22, masken = 23 };

constexpr uint16_t white = 0x7FFF, red = 0x001F, green = 0x03E0, blue = 0x7C00, yellow = 0x03FF,
                   magenta = 0x7C1F, cyan = 0x7FE0;

tbytes words(std::initializer_list<uint16_t> list)
{
    tbytes out;
    for (uint16_t w : list) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

// A program in the making: straight-line code at 0x0150 calling a few
// subroutines at 0x1000, with its data from 0x2000 on.
class tprogram {
public:
    // LCD off (waiting for vblank first), LCD on with BGP 0xE4.
    void lcdoff() { call(waitvblank), emit({0xAF, 0xE0, 0x40}); }
    void lcdon() { emit({0x3E, 0xE4, 0xE0, 0x47, 0x3E, 0x91, 0xE0, 0x40}); }
    // Copies bytes into memory (VRAM only with the LCD off).
    void copy(const tbytes& bytes, uint16_t to)
    {
        const uint16_t from = data(bytes);
        load(0x21, from), load(0x11, to), load(0x01, static_cast<uint16_t>(bytes.size()));
        call(copier);
    }
    // A command from its first byte on, in as many packets as it takes.
    void send(tbytes bytes)
    {
        bytes.resize((bytes.size() + 15) / 16 * 16);
        for (size_t i = 0; i < bytes.size(); i += 16) {
            load(0x21, data(tbytes(bytes.begin() + i, bytes.begin() + i + 16)));
            call(sender);
        }
    }
    void command(int code, const tbytes& args)
    {
        tbytes bytes = args;
        bytes.insert(bytes.begin(), static_cast<uint8_t>(code * 8 + (args.size() + 16) / 16));
        send(bytes);
    }
    // An I/O register 0xFF00 + reg.
    void io(uint8_t reg, uint8_t v) { emit({0x3E, v, 0xE0, reg}); }
    void waitframes(int n) { emit({0x0E, static_cast<uint8_t>(n)}), call(frames); }
    // Shows the 4096-byte block as tiles 0-255, 20 to a row, sends the
    // request and waits until the block has arrived.
    void transfer(int code, const tbytes& block, uint8_t arg = 0)
    {
        lcdoff();
        copy(block, 0x8000);
        copy(transfermap(), 0x9800);
        lcdon();
        command(code, {arg});
        waitframes(4);
    }
    // Every cell shows a tile of colour 3.
    void solidscreen()
    {
        lcdoff();
        copy(tbytes(16, 0xFF), 0x8000);
        copy(tbytes(1024, 0), 0x9800);
        lcdon();
    }

    tbytes rom() const
    {
        tbytes code = body;
        code.insert(code.end(), {0x18, 0xFE});
        tbytes image = makerom(code, 0x00, 0x00, true);
        const tbytes routines[] = {{0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA, 0xC9},
                                   {0x2A, 0x12, 0x13, 0x0B, 0x78, 0xB1, 0x20, 0xF8, 0xC9},
                                   sendroutine(),
                                   {0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA, 0xF0, 0x44, 0xFE, 0x90, 0x28, 0xFA, 0x0D, 0x20,
                                    0xF1, 0xC9}};
        const uint16_t at[] = {waitvblank, copier, sender, frames};
        for (int i = 0; i < 4; ++i) std::copy(routines[i].begin(), routines[i].end(), image.begin() + at[i]);
        std::copy(store.begin(), store.end(), image.begin() + datastart);
        return image;
    }

private:
    static constexpr uint16_t waitvblank = 0x1000, copier = 0x1010, sender = 0x1020, frames = 0x1060;
    static constexpr uint16_t datastart = 0x2000;

    // HL: 16 bytes. A reset pulse, 128 bits least significant first (P15
    // low for a one, P14 low for a zero), a zero as the stop bit.
    static tbytes sendroutine()
    {
        return {0xAF, 0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00, 0x06, 0x10,  // reset pulse, 16 bytes
                0x2A, 0x5F, 0x16, 0x08,                                // next byte, 8 bits
                0x3E, 0x10, 0xCB, 0x1B, 0x38, 0x02, 0x3E, 0x20,        // P15 or P14 low
                0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00,                    // and up again
                0x15, 0x20, 0xEF, 0x05, 0x20, 0xE8,                    // loops
                0x3E, 0x20, 0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00, 0xC9};  // stop bit
    }
    static tbytes transfermap()
    {
        tbytes map(1024, 0);
        for (int r = 0; r < 13; ++r)
            for (int c = 0; c < 20; ++c) map[r * 32 + c] = static_cast<uint8_t>(std::min(r * 20 + c, 255));
        return map;
    }
    uint16_t data(const tbytes& bytes)
    {
        const uint16_t at = static_cast<uint16_t>(datastart + store.size());
        store.insert(store.end(), bytes.begin(), bytes.end());
        return at;
    }
    void emit(std::initializer_list<uint8_t> bytes) { body.insert(body.end(), bytes); }
    void load(uint8_t opcode, uint16_t v) { emit({opcode, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    void call(uint16_t at) { load(0xCD, at); }

    tbytes body, store;
};

class sgbprogramtest : public theadlesstest {
protected:
    // Runs the program as an SGB for `frames` frames and returns the
    // picture: the screen, or with `border` the whole SGB picture.
    tbitmap picture(const tprogram& program, bool border, const char* name = "sgb", int frames = 200)
    {
        const std::string rom = writefile(std::string(name) + ".gb", program.rom());
        const fs::path shot = dir / (std::string(name) + ".png");
        const std::string option = border ? "--screenshot-border " : "--screenshot ";
        tranresult result = runheadless("--model sgb --frames " + std::to_string(frames) + " " + option +
                                        shot.string() + " " + rom);
        EXPECT_EQ(result.status, 0) << result.output;
        return loadpicture(shot.string());
    }
};

// The screen in colour 3; its left part in palette 0 (red), the right in
// palette 1 (green).
tprogram twopalettes()
{
    tprogram p;
    p.solidscreen();
    p.command(pal01, words({white, 0, 0, red, 0, 0, green}));
    p.command(attrdiv, {0x01, 10});
    return p;
}

TEST_F(sgbprogramtest, PacketsColourTheScreen)
{
    tbitmap shot = picture(twopalettes(), false);
    ASSERT_EQ(shot.width(), 160);
    EXPECT_EQ(shot.rgb(40, 70), 0xFF0000u);
    EXPECT_EQ(shot.rgb(120, 70), 0x00FF00u);

    // A DMG runs the same program in its grey shades.
    const std::string rom = writefile("dmg.gb", twopalettes().rom());
    ASSERT_EQ(runheadless("--model dmg --frames 200 --screenshot " + (dir / "dmg.png").string() + " " + rom).status, 0);
    tbitmap dmg = loadpicture((dir / "dmg.png").string());
    EXPECT_EQ(dmg.rgb(40, 70), dmg.rgb(120, 70));
}

// Commands that are not understood, or whose counts are out of range,
// leave the picture as it was.
TEST_F(sgbprogramtest, BadPacketsChangeNothing)
{
    struct tcase {
        const char* name;
        tbytes bytes;  // from the first byte on
    };
    const tcase cases[] = {
        {"objtrn", {24 * 8 + 1, 1, 2, 3}},
        {"code31", {31 * 8 + 1, 0xFF, 0xFF}},
        {"countzero", {pal01 * 8 + 0, 0x1F, 0x00, 0x1F, 0x00}},
        {"blk19", {attrblk * 8 + 1, 19, 0x07, 0x33, 0, 0, 19, 17}},
        {"lin0", {attrlin * 8 + 1, 0, 0x80 | 0x60}},
        {"lin111", {attrlin * 8 + 1, 111, 0x80 | 0x60}},
        {"attrsetfile45", {attrset * 8 + 1, 45}},
    };
    for (const tcase& c : cases) {
        tprogram p = twopalettes();
        p.send(c.bytes);
        p.waitframes(2);
        tbitmap shot = picture(p, false, c.name);
        EXPECT_EQ(shot.rgb(40, 70), 0xFF0000u) << c.name;
        EXPECT_EQ(shot.rgb(120, 70), 0x00FF00u) << c.name;
    }
}

// A palette bank and attribute files arrive through the screen; PAL_SET
// picks palettes from the bank and a file for the map.
TEST_F(sgbprogramtest, PaletteBankAndAttributeFilesByTransfer)
{
    tbytes bank(4096, 0);
    const tbytes five = words({white, 0, 0, blue}), nine = words({white, 0, 0, yellow});
    std::copy(five.begin(), five.end(), bank.begin() + 5 * 8);
    std::copy(nine.begin(), nine.end(), bank.begin() + 9 * 8);
    tbytes files(4096, 0);
    std::fill(files.begin() + 2 * 90 + 9 * 5, files.begin() + 3 * 90, 0x55);  // file 2: lower half palette 1

    tprogram p;
    p.transfer(paltrn, bank);
    p.transfer(attrtrn, files);
    p.solidscreen();
    tbytes set = words({5, 9, 0, 0});
    set.push_back(0x80 | 2);
    p.command(palset, set);
    tbitmap shot = picture(p, false);
    EXPECT_EQ(shot.rgb(80, 30), 0x0000FFu);
    EXPECT_EQ(shot.rgb(80, 110), 0xFFFF00u);
}

// Tiles, then the map with its palettes: the border, and a border tile
// that reaches over the screen.
tprogram bordertransfer()
{
    tbytes tiles(4096, 0);
    for (int r = 0; r < 8; ++r)
        tiles[32 + 2 * r] = 0xFF;  // tile 1: colour 1
    tbytes map(4096, 0);
    for (int row = 0; row < 28; ++row)
        for (int col = 0; col < 32; ++col) {
            const bool window = row >= 5 && row <= 22 && col >= 6 && col <= 25;
            const uint16_t entry = row == 5 && col == 6 ? 0x1001 : window ? 0 : 0x1401;  // palette 4 or 5
            map[2 * (row * 32 + col)] = static_cast<uint8_t>(entry);
            map[2 * (row * 32 + col) + 1] = static_cast<uint8_t>(entry >> 8);
        }
    const tbytes colours = words({0, magenta});
    std::copy(colours.begin(), colours.end(), map.begin() + 2048);  // palette 4
    const tbytes more = words({0, cyan});
    std::copy(more.begin(), more.end(), map.begin() + 2048 + 32);  // palette 5

    tprogram p;
    p.transfer(chrtrn, tiles);
    p.transfer(pcttrn, map);
    p.solidscreen();
    p.command(pal01, words({white, 0, 0, red}));
    return p;
}

TEST_F(sgbprogramtest, BorderByTransfer)
{
    tbitmap whole = picture(bordertransfer(), true);
    ASSERT_EQ(whole.width(), 256);
    ASSERT_EQ(whole.height(), 224);
    EXPECT_EQ(whole.rgb(0, 0), 0x00FFFFu);
    EXPECT_EQ(whole.rgb(255, 223), 0x00FFFFu);
    EXPECT_EQ(whole.rgb(48 + 3, 40 + 3), 0xFF00FFu) << "over the screen";
    EXPECT_EQ(whole.rgb(48 + 80, 40 + 80), 0xFF0000u) << "the screen";

    tbitmap screen = picture(bordertransfer(), false);
    EXPECT_EQ(screen.rgb(3, 3), 0xFF00FFu);
    EXPECT_EQ(screen.rgb(80, 80), 0xFF0000u);
}

// A transfer asked for while the LCD is off waits for a picture; the
// border stays as it was meanwhile. MASK_EN 1 keeps the picture shown
// whatever the program draws; 2 blanks the screen in colour 0.
TEST_F(sgbprogramtest, NothingArrivesWithTheLcdOffAndMaskingBlanks)
{
    tprogram off;
    off.lcdoff();
    off.command(pcttrn, {});
    tbitmap whole = picture(off, true, "lcdoff", 30);
    EXPECT_EQ(whole.rgb(0, 0), 0x000000u) << "the black border of a reset SGB";

    tprogram frozen = twopalettes();
    frozen.waitframes(2);
    frozen.command(masken, {1});
    frozen.io(0x47, 0x00);  // BGP: everything in shade 0
    frozen.waitframes(2);
    tbitmap still = picture(frozen, false, "frozen");
    EXPECT_EQ(still.rgb(40, 70), 0xFF0000u);
    EXPECT_EQ(still.rgb(120, 70), 0x00FF00u);

    tprogram masked = twopalettes();
    masked.command(masken, {2});
    tbitmap shot = picture(masked, false, "masked");
    EXPECT_EQ(shot.rgb(40, 70), 0xFFFFFFu);
    EXPECT_EQ(shot.rgb(120, 70), 0xFFFFFFu);
}

TEST_F(sgbprogramtest, BorderPictureNeedsSgbMode)
{
    const std::string rom = writefile("plain.gb", makerom({0x18, 0xFE}));
    tranresult result = runheadless("--model dmg --frames 2 --screenshot-border " + (dir / "b.png").string() + " " + rom);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find("SGB mode"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(dir / "b.png"));
}

}  // namespace
