/*
 * Receives command packets carried on joypad writes. Each change of the two select lines ends a
 * pulse; receivebit turns pulses into 16-byte packets, and packetcomplete gathers up to seven of
 * them into one command for runcommand. Commands set colours, the 20 x 18 attribute map,
 * multiplayer stepping or the screen mask, or they request a transfer, which linecapture records
 * from the next frame's drawn lines and applies at the start of the frame after. update and
 * rebuild push the colours into the output palette, the border bitmap and the screen overlay, and
 * then call changehook.
 */
#include "video/sgb.h"

#include <algorithm>
#include <cstring>

#include "base/settings.h"
#include "cart/chunkread.h"
#include "video/gbdrawruxsgb.h"
#include "video/gfxoutpal.h"

namespace {

// Bit receiver levels: the select lines as the write that ends a pulse
// leaves them behind.
enum tlevel { levelreset = 0, levelone = 1, levelzero = 2, levelidle = 3 };

// Each value is the command number that runcommand reads from the first packet byte's top five
// bits, counted in this order: cmdmltreq is 17 and cmdmasken is 23.
enum tcommandcode {
    cmdpal01 = 0, cmdpal23, cmdpal03, cmdpal12, cmdattrblk, cmdattrlin, cmdattrdiv, cmdattrchr,
    cmdsound, cmdsoutrn, cmdpalset, cmdpaltrn, cmdatrcen, cmdtesten, cmdiconen, cmddatasnd,
    cmddatatrn, cmdmltreq, cmdjump, cmdchrtrn, cmdpcttrn, cmdattrtrn, cmdattrset, cmdmasken,
};

enum ttransfer { trntiles = 1, trnborder = 2, trnpalettes = 3, trnattributes = 4 };
enum ttrnstatus { trnidle = 0, trnrequested = 1, trncapturing = 2 };

// Four 2-bit cells per byte and five bytes per row make one attribute map of 18 x 5 = 90 bytes.
constexpr int cellcolumns = 20, cellrows = 18;
constexpr int attrfiles = 45, attrfilesize = 90;
constexpr int capturedlines = 104;  // 256 tiles of 20 per 8 lines
// The packet count is the low three bits of the first byte, so it never exceeds 7.
constexpr int maxpackets = 7;

// 15-bit SGB colour to the output palette's layout: each 5-bit channel v
// becomes v x 8 + v / 4.
uint32_t convert15(uint16_t c) {
    // 31 widens to 248 + 7 = 255 and 16 to 128 + 4 = 132; the low five bits land in the low byte.
    auto widen = [](uint32_t v) { return v * 8 + v / 4; };
    return widen(c & 31) | widen((c >> 5) & 31) << 8 | widen((c >> 10) & 31) << 16;
}

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Little-endian, so saved states do not depend on the host's byte order.
template <size_t n>
void putwords(uint8_t* out, const uint16_t (&words)[n]) {
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = static_cast<uint8_t>(words[i]);
        out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

template <size_t n>
void getwords(const tchunk& chunk, uint16_t (&words)[n]) {
    uint8_t bytes[2 * n];
    chunkblock(chunk, bytes, static_cast<int32_t>(sizeof bytes));
    for (size_t i = 0; i < n; ++i) words[i] = word(bytes + 2 * i);
}

}  // namespace

tsgb::tsgb() { borderbitmap.resize(borderwidth, borderheight, 32); }

// draw may be null, in which case colours are off.
bool tsgb::coloursactive() const {
    return draw && draw->sgbmode && !draw->cgbmode && !activesettings.SGBnocolors;
}

// ---- packet reception

void tsgb::joypadwrite(uint8_t value, uint8_t previous) {
    if (sgb_hidden) return;
    // Bits 4 and 5 are the two select lines.
    const int lines = value & 0x30;
    // The player steps once both select lines were low in turn and both are
    // high again.
    if (lines == 0x20)
        sgb_joypad_done |= 2;
    else if (lines == 0x10)
        sgb_joypad_done |= 1;
    else if (lines == 0x30 && sgb_joypad_done == 3) {
        sgb_joypad_done = 0;
        // sgb_joypad_max is 0, 1 or 3, so the mask wraps the player: with 3 it counts 0 to 3, with
        // 1 it alternates 0 and 1, with 0 it stays at 0.
        sgb_joypad_current = (sgb_joypad_current + 1) & sgb_joypad_max;
    }
    // The level the previous write held becomes the finished pulse: 0x00 gives levelreset, 0x30
    // gives levelidle.
    if (lines != (previous & 0x30)) receivebit((previous & 0x30) >> 4);
}

void tsgb::receivebit(int level) {
    if (sgb_xfer_busy && sgb_xfer_startbit && (level == levelone || level == levelzero)) {
        sgb_xfer_busy = 0;  // a data pulse straight after the reset pulse
        return;
    }
    sgb_xfer_startbit = 0;
    if (level == levelidle) return;
    if (level == levelreset) {
        // A reset pulse in the middle of a multi-packet command starts that command over at packet
        // 0.
        if (sgb_xfer_busy) sgb_packet_current = 0;
        sgb_xfer_busy = 1;
        sgb_xfer_startbit = 1;
        sgb_xfer_offset = 0;
        return;
    }
    if (!sgb_xfer_busy) return;
    if (sgb_xfer_offset >= 128) {
        // The stop bit: a packet counts only when it is a zero.
        if (level == levelzero) packetcomplete();
        sgb_xfer_busy = 0;
        sgb_xfer_offset = 0;
        return;
    }
    // Bits fill each byte from bit 0 up: offset 9 sets bit 1 of byte 1, and 128 bits fill 16
    // bytes.
    uint8_t& byte = sgb_xfer_data[sgb_xfer_offset / 8];
    const uint8_t bit = static_cast<uint8_t>(1 << (sgb_xfer_offset & 7));
    byte = level == levelone ? (byte | bit) : (byte & ~bit);
    ++sgb_xfer_offset;
}

void tsgb::packetcomplete() {
    if (sgb_packet_current < 0 || sgb_packet_current >= maxpackets) sgb_packet_current = 0;
    std::memcpy(sgb_packet_data + 16 * sgb_packet_current, sgb_xfer_data, 16);
    // For a count of 2, the first packet leaves current at 1 and returns, and the second reaches 2
    // and runs the command. A count of 0 drops the packet without running anything.
    if (sgb_packet_current == 0) sgb_packet_max = sgb_xfer_data[0] & 7;
    ++sgb_packet_current;
    if (sgb_packet_current < sgb_packet_max) return;
    if (sgb_packet_max >= 1) runcommand();
    sgb_packet_current = 0;
    sgb_packet_max = 1;
}

// ---- commands

void tsgb::runcommand() {
    // The log and the hook see every complete command, including ones the switch ignores.
    packetlog.add(sgb_packet_data, sgb_packet_max);
    if (packethook) packethook(sgb_packet_max);
    switch (packetbyte(0) >> 3) {
        case cmdpal01: setpalettes(0, 1); break;
        case cmdpal23: setpalettes(2, 3); break;
        case cmdpal03: setpalettes(0, 3); break;
        case cmdpal12: setpalettes(1, 2); break;
        case cmdattrblk: attrblk(); break;
        case cmdattrlin: attrlin(); break;
        case cmdattrdiv: attrdiv(); break;
        case cmdattrchr: attrchr(); break;
        case cmdpalset: palset(); break;
        case cmdpaltrn: requesttransfer(trnpalettes); break;
        case cmdmltreq: mltreq(); break;
        case cmdchrtrn: requesttransfer(trntiles); break;
        case cmdpcttrn: requesttransfer(trnborder); break;
        case cmdattrtrn: requesttransfer(trnattributes); break;
        case cmdattrset:
            if ((packetbyte(1) & 0x3F) < attrfiles) attrset(packetbyte(1) & 0x3F);
            if (packetbyte(1) & 0x40) setmask(0);
            break;
        case cmdmasken: maskcommand(packetbyte(1) & 3); break;
        default: break;  // sound, system and unknown commands
    }
}

// Colour 0 is shared by all eight palettes.
void tsgb::setcolor(int palette, int color, uint16_t value) {
    if (draw) draw->sgbpalchanged = true;
    value &= 0x7FFF;
    if (color != 0)
        sgb_pal[palette * 16 + color] = value;
    else
        for (int p = 0; p < 8; ++p) sgb_pal[p * 16] = value;
}

// Bytes 1 to 8 hold colours 0 to 3 of palette a, bytes 9 to 14 colours 1 to 3 of b. Setting
// sgb_palset keeps defaultpals from overriding them.
void tsgb::setpalettes(int a, int b) {
    sgb_palset = 1;
    for (int c = 0; c < 4; ++c) setcolor(a, c, word(sgb_packet_data + 1 + 2 * c));
    for (int c = 1; c < 4; ++c) setcolor(b, c, word(sgb_packet_data + 7 + 2 * c));
    update();
}

void tsgb::palset() {
    sgb_palset = 1;
    // Palette 0 last, so that its colour 0 is the shared one.
    for (int n = 3; n >= 0; --n) {
        // A 9-bit index picks four stored colours, so 511 reads sgb_rampal[2044] to [2047].
        const int k = word(sgb_packet_data + 1 + 2 * n) & 0x1FF;
        for (int c = 0; c < 4; ++c) setcolor(n, c, sgb_rampal[k * 4 + c]);
    }
    update();
    // Bit 7 applies the attribute file named by the low six bits, if it is below 45; bit 6 lifts
    // the mask on its own.
    const uint8_t flags = packetbyte(9);
    if ((flags & 0x80) && (flags & 0x3F) < attrfiles) attrset(flags & 0x3F);
    if (flags & 0x40) setmask(0);
}

// Callers keep file below attrfiles, so the copy stays inside sgb_atf.
void tsgb::attrset(int file) { std::memcpy(sgb_attr, sgb_atf + file * attrfilesize, attrfilesize); }

void tsgb::setcell(int x, int y, int palette) {
    // The leftmost of the four cells sits in the top two bits: x 5, y 2 gives byte 11 and shift 4.
    uint8_t& byte = sgb_attr[y * 5 + x / 4];
    const int shift = 6 - 2 * (x & 3);
    byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (palette & 3) << shift);
}

// -1 for x2 or y2 stands for x1 or y1; what is left is masked and clamped
// to the screen.
void tsgb::attrrect(int x1, int y1, int x2, int y2, int palette) {
    if (y2 == -1) y2 = y1;
    if (x2 == -1) x2 = x1;
    // Masking first folds large or negative values into 0..31, and the clamp then keeps them on
    // screen.
    x1 = std::min(x1 & 31, cellcolumns - 1);
    x2 = std::min(x2 & 31, cellcolumns - 1);
    y1 = std::min(y1 & 31, cellrows - 1);
    y2 = std::min(y2 & 31, cellrows - 1);
    if (y2 < y1 || x2 < x1) return;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) setcell(x, y, palette);
}

void tsgb::attrblk() {
    // Each of the 1 to 18 data sets takes six bytes from byte 2 on: set 1 uses bytes 2 to 7, set 2
    // bytes 8 to 13.
    const int sets = packetbyte(1);
    if (sets < 1 || sets > 18) return;
    for (int i = 1; i <= sets; ++i) {
        const uint8_t* d = sgb_packet_data + 6 * i - 4;
        const int control = d[0], palettes = d[1];
        const int x1 = d[2], y1 = d[3], x2 = d[4], y2 = d[5];
        // Bit 0 paints the cells strictly inside the frame, without its edges.
        if (control & 1) attrrect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, palettes & 3);
        if (control & 4) {
            const int outside = palettes >> 4;
            attrrect(0, 0, 19, y1 - 1, outside);
            attrrect(0, y2 + 1, 19, 17, outside);
            attrrect(0, 0, x1 - 1, 17, outside);
            attrrect(x2 + 1, 0, 19, 17, outside);
        }
        int line;
        // With only the inside bit set the frame takes the inside palette, and with only the
        // outside bit set the outside one. Otherwise bit 1 picks bits 2 and 3; setcell masks the
        // high bits away.
        if ((control & 7) == 1)
            line = palettes & 3;
        else if ((control & 7) == 4)
            line = palettes >> 4;
        else if (control & 2)
            line = palettes >> 2;
        else
            continue;
        attrrect(x1, y1, x2, y1, line);
        attrrect(x1, y2, x2, y2, line);
        attrrect(x1, y1, x1, y2, line);
        attrrect(x2, y1, x2, y2, line);
    }
}

void tsgb::attrlin() {
    const int count = packetbyte(1);
    if (count < 1 || count > 110) return;
    for (int i = 0; i < count; ++i) {
        const uint8_t e = packetbyte(2 + i);
        // 0xA3 sets row 3 to palette 1; indices past the screen are ignored.
        const int f = e & 0x1F, palette = (e >> 5) & 3;
        if (e & 0x80) {
            if (f < cellrows)
                for (int x = 0; x < cellcolumns; ++x) setcell(x, f, palette);
        } else if (f < cellcolumns) {
            for (int y = 0; y < cellrows; ++y) setcell(f, y, palette);
        }
    }
}

void tsgb::attrdiv() {
    const int d = packetbyte(1), e = packetbyte(2) & 0x1F;
    // Byte 1 holds the palettes after, before and on the dividing line in bits 0-1, 2-3 and 4-5,
    // and bit 6 picks rows.
    const int before = (d >> 2) & 3, after = d & 3, on = (d >> 4) & 3;
    const bool byrows = d & 0x40;
    const int limit = byrows ? cellrows - 1 : cellcolumns - 1;
    for (int y = 0; y < cellrows; ++y)
        for (int x = 0; x < cellcolumns; ++x) {
            const int at = byrows ? y : x;
            // For columns with e = 10, x below 10 gets before, x = 10 gets on and x above 10 gets
            // after; an e past the last line paints the whole screen with before.
            const int palette = e > limit ? before : at < e ? before : at > e ? after : on;
            setcell(x, y, palette);
        }
}

void tsgb::attrchr() {
    int x = packetbyte(1), y = packetbyte(2);
    if (x >= cellcolumns || y >= cellrows) return;
    // The 16-bit count is capped at the 360 cells of the screen, and the walk also stops when it
    // runs off the last column or row.
    const int count = std::min(packetbyte(3) | packetbyte(4) << 8, cellcolumns * cellrows);
    const bool downwards = packetbyte(5) & 1;
    for (int i = 0; i < count; ++i) {
        // Four palettes per byte from byte 6, high bits first: cell 5 reads bits 4-5 of byte 7.
        setcell(x, y, packetbyte(6 + i / 4) >> (6 - 2 * (i & 3)));
        if (downwards) {
            if (++y < cellrows) continue;
            y = 0;
            if (++x >= cellcolumns) break;
        } else {
            if (++x < cellcolumns) continue;
            x = 0;
            if (++y >= cellrows) break;
        }
    }
}

void tsgb::mltreq() {
    sgb_joypad_max = packetbyte(1) & 3;
    // A value of 2 counts as 0, which leaves only the masks 0, 1 and 3 for joypadwrite.
    if (sgb_joypad_max == 2) sgb_joypad_max = 0;
    if (sgb_mltreq_done) {
        sgb_joypad_current = 0;
    } else {
        // The first request after reset makes the next ID read report the
        // highest player.
        sgb_joypad_current = sgb_joypad_max;
        sgb_mltreq_done = 1;
    }
}

void tsgb::requesttransfer(int select) {
    // A new request is dropped while another is waiting or capturing.
    if (sgb_trn_status != trnidle) return;
    sgb_trn_status = trnrequested;
    sgb_trn_select = select;
    // Bit 0 of byte 1 sends the tiles to the upper 128 of the 256 border tiles.
    if (select == trntiles) sgb_chr_trn_select = 128 * (packetbyte(1) & 1);
}

void tsgb::maskcommand(int mode) {
    if (mode >= 2) {
        sgb_screen_frozen = 0;
        if (draw) draw->drawlcdoff();
    }
    setmask(mode);
}

void tsgb::setmask(int mask) {
    sgb_screen_frozen = mask & 3;
    update();
    // Only unmasking redraws, because update returns early while any mask is set.
    if (sgb_screen_frozen == 0 && sgb_hasborder && borderhook) {
        // The hook resets the machine, which disarms it: call a copy.
        std::function<void()> hook = borderhook;
        hook();
    }
}

// ---- transfers

void tsgb::linecapture(int ly) {
    if (ly == 0) {
        if (sgb_trn_status == trncapturing) {
            applytransfer();
            sgb_trn_status = trnidle;
        }
        if (sgb_trn_status == trnrequested) sgb_trn_status = trncapturing;
    }
    if (sgb_trn_status == trncapturing) captureline(ly);
}

// The block holds what the screen shows (BGP applied, sprites included),
// as 2-bit tiles of 20 per 8 lines; tiles past 255 are not used.
void tsgb::captureline(int ly) {
    if (!draw || !draw->gfxout || ly < 0 || ly >= capturedlines) return;
    // 0xE4 maps each colour to its own shade, so the capture holds raw colour numbers.
    if (draw->cgbmode) draw->bgp = 0xE4;
    draw->refreshcaches();
    draw->drawlinedmg(ly, scratch);
    for (int i = 0; i < cellcolumns; ++i) {
        const int tile = (ly / 8) * cellcolumns + i;
        if (tile > 255) break;
        uint8_t low = 0, high = 0;
        for (int px = 0; px < 8; ++px) {
            const uint8_t v = scratch[8 * i + px];
            // Leftmost pixel in bit 7; bit 0 of the colour goes into the first plane byte, bit 1
            // into the second.
            low = static_cast<uint8_t>(low | (v & 1) << (7 - px));
            high = static_cast<uint8_t>(high | ((v >> 1) & 1) << (7 - px));
        }
        sgb_vram_data[tile * 16 + (ly & 7) * 2] = low;
        sgb_vram_data[tile * 16 + (ly & 7) * 2 + 1] = high;
    }
}

void tsgb::applytransfer() {
    switch (sgb_trn_select) {
        case trntiles:
            // Border tiles take 32 bytes each, so 4096 bytes are 128 tiles, placed at tile 0 or
            // tile 128.
            std::memcpy(sgb_chardata + (sgb_chr_trn_select & 128) * 32, sgb_vram_data, 4096);
            sgb_hasborder = 1;
            borderdirty = true;
            // Not in the order of the machine this follows, which redraws
            // only after a map transfer: new tiles show at once.
            update();
            break;
        case trnborder:
            // Palettes 4 to 7 come from the 128 bytes after the 2048-byte map; colour 0 is left
            // alone because it is shared.
            for (int p = 4; p < 8; ++p)
                for (int c = 1; c < 16; ++c) setcolor(p, c, word(sgb_vram_data + 2048 + 2 * ((p - 4) * 16 + c)));
            for (int i = 0; i < 1024; ++i) sgb_pct_map[i] = word(sgb_vram_data + 2 * i);
            sgb_hasborder = 1;
            borderdirty = true;
            update();
            break;
        case trnpalettes:
            // The whole 4096-byte block becomes 512 palettes of four colours.
            for (int i = 0; i < 2048; ++i) sgb_rampal[i] = word(sgb_vram_data + 2 * i);
            break;
        case trnattributes: std::memcpy(sgb_atf, sgb_vram_data, sizeof sgb_atf); break;
        default: break;
    }
}

// ---- colours and the border

void tsgb::update() {
    if (sgb_screen_frozen != 0) return;
    rebuild();
    if (changehook) changehook();
}

void tsgb::rebuild() {
    for (int i = 0; i < 128; ++i) colors[i] = convert15(sgb_pal[i]);
    if (coloursactive() && draw->gfxout) {
        uint32_t* pal = draw->gfxout->pal;
        // Palettes 4 to 7 go whole to entries 68 to 131, and colours 0 to 3 of palettes 0 to 3 to
        // entries 4 to 19, which are the same indices buildoverlay writes.
        std::copy(colors + 64, colors + 128, pal + 68);
        for (int p = 0; p < 4; ++p) std::copy(colors + 16 * p, colors + 16 * p + 4, pal + 4 + 4 * p);
        draw->gfxout->palchanged(4, 128);
    }
    if (borderdirty) {
        renderborder();
        buildoverlay();
        borderdirty = false;
    }
    // The tiles are rendered only when dirty, but this lookup runs on every rebuild so that
    // palette changes reach the border.
    for (int y = 0; y < borderheight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(borderbitmap.row(y));
        for (int x = 0; x < borderwidth; ++x) {
            const uint32_t c = colors[borderindex[y][x]];
            // The bitmap holds 0x00RRGGBB, the palette red in the low byte.
            row[x] = (c & 0x00FF00) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
        }
    }
}

// The 32 x 28 map into palette x 16 + colour values.
void tsgb::renderborder() {
    for (int ty = 0; ty < borderheight / 8; ++ty)
        for (int tx = 0; tx < borderwidth / 8; ++tx) {
            // Bits 0-7 pick the tile and bits 10-12 the palette; bits 14 and 15 mirror. The
            // default 0x1CFF is tile 255 in palette 7.
            const uint16_t entry = sgb_pct_map[ty * 32 + tx];
            const uint8_t* tile = sgb_chardata + (entry & 0xFF) * 32;
            const int base = ((entry >> 10) & 7) * 16;
            const bool clear = entry & 0x0300;  // drawn in colour 0
            const bool mirrorx = entry & 0x4000, mirrory = entry & 0x8000;
            for (int r = 0; r < 8; ++r) {
                const int sr = mirrory ? 7 - r : r;
                // Four bit planes per row: planes 0 and 1 in the first 16 bytes, planes 2 and 3 in
                // the second.
                const uint8_t planes[4] = {tile[2 * sr], tile[2 * sr + 1], tile[16 + 2 * sr], tile[17 + 2 * sr]};
                uint8_t* out = &borderindex[ty * 8 + r][tx * 8];
                for (int px = 0; px < 8; ++px) {
                    const int bit = mirrorx ? px : 7 - px;
                    int c = 0;
                    for (int plane = 0; plane < 4; ++plane) c |= ((planes[plane] >> bit) & 1) << plane;
                    out[px] = static_cast<uint8_t>(base + (clear ? 0 : c));
                }
            }
        }
}

void tsgb::buildoverlay() {
    for (int y = 0; y < 144; ++y) {
        bool any = false;
        for (int x = 0; x < 160; ++x) {
            const uint8_t v = borderindex[y + screeny][x + screenx];
            const int c = v & 15, p = v >> 4;
            uint8_t index = 0;
            // Colour 0 stays transparent. Palette 2 colour 3 becomes 4 + 8 + 3 = 15, and palette 7
            // colour 15 becomes 127 + 4 = 131.
            if (c != 0) index = static_cast<uint8_t>(p >= 4 ? v + 4 : 4 + 4 * p + (c & 3));
            overlay[y][x] = index;
            overlaymask[y][x] = index ? 0xFF : 0x00;
            any = any || index != 0;
        }
        // overlayline marks rows with at least one opaque pixel.
        overlayline[y] = any;
    }
}

void tsgb::defaultpals() {
    // Any palette command sets sgb_palset, and after that the defaults no longer overwrite its
    // colours.
    if (sgb_palset || !draw) return;
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 16; ++c) {
            const uint32_t rgb = draw->dmgcolors[c & 3];
            // The top five bits of each byte give the 15-bit colour, so 0xFFFFFF becomes 0x7FFF; c
            // & 3 repeats the four shades across all 16 colours.
            const uint16_t v = static_cast<uint16_t>(((rgb >> 3) & 31) | ((rgb >> 11) & 31) << 5 | ((rgb >> 19) & 31) << 10);
            setcolor(p, c, v);
        }
}

void tsgb::resetsgb() {
    sgb_xfer_startbit = sgb_xfer_busy = 0;
    sgb_xfer_offset = 0;
    std::memset(sgb_xfer_data, 0, sizeof sgb_xfer_data);
    sgb_joypad_max = sgb_joypad_current = sgb_joypad_done = 0;
    sgb_screen_frozen = 0;
    sgb_trn_status = sgb_trn_select = sgb_chr_trn_select = 0;
    sgb_hasborder = 0;
    std::memset(sgb_atf, 0, sizeof sgb_atf);
    std::memset(sgb_attr, 0, sizeof sgb_attr);
    sgb_mltreq_done = 0;
    sgb_packet_max = sgb_packet_current = 0;

    // A black frame (tile 255 in colour 15 of palette 7) around a
    // transparent window where the screen goes.
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32; ++col)
            sgb_pct_map[row * 32 + col] = (row >= 5 && row <= 22 && col >= 6 && col <= 25) ? 0 : 0x1CFF;
    // Tile 0 is empty, so the window's entries of 0 draw colour 0 and stay transparent in the
    // overlay.
    std::memset(sgb_chardata, 0x55, sizeof sgb_chardata);
    std::memset(sgb_chardata, 0, 32);
    std::memset(sgb_chardata + 255 * 32, 0xFF, 32);
    static constexpr uint16_t shades[4] = {0x7FFF, 0x56B5, 0x294A, 0x0000};
    std::fill(std::begin(sgb_pal), std::end(sgb_pal), 0);
    std::fill(std::begin(sgb_rampal), std::end(sgb_rampal), 0);
    for (int p = 0; p < 8; ++p) std::copy(shades, shades + 4, sgb_pal + 16 * p);
    std::copy(sgb_pal, sgb_pal + 16, sgb_rampal);
    // Cleared before defaultpals, which returns at once while it is set.
    sgb_palset = 0;
    borderdirty = true;
    defaultpals();
    update();
}

// ---- save states

void tsgb::savestate(const tblockwriter& block, const tintwriter& integer) const {
    block("sgb_xfer_startbit", &sgb_xfer_startbit, 1);
    block("sgb_xfer_busy", &sgb_xfer_busy, 1);
    integer("sgb_xfer_offset", sgb_xfer_offset);
    block("sgb_xfer_data", sgb_xfer_data, sizeof sgb_xfer_data);
    integer("sgb_joypad_max", sgb_joypad_max);
    integer("sgb_joypad_current", sgb_joypad_current);
    integer("sgb_joypad_done", sgb_joypad_done);
    integer("sgb_screen_frozen", sgb_screen_frozen);
    block("sgb_chardata", sgb_chardata, sizeof sgb_chardata);
    uint8_t map[sizeof sgb_pct_map], pal[sizeof sgb_pal], rampal[sizeof sgb_rampal];
    putwords(map, sgb_pct_map);
    putwords(pal, sgb_pal);
    putwords(rampal, sgb_rampal);
    block("sgb_pct_map", map, sizeof map);
    block("sgb_pal", pal, sizeof pal);
    block("sgb_rampal", rampal, sizeof rampal);
    integer("sgb_trn_status", sgb_trn_status);
    integer("sgb_trn_select", sgb_trn_select);
    integer("sgb_chr_trn_select", sgb_chr_trn_select);
    block("sgb_hasborder", &sgb_hasborder, 1);
    block("sgb_atf", sgb_atf, sizeof sgb_atf);
    block("sgb_attr", sgb_attr, sizeof sgb_attr);
    block("sgb_mltreq_done", &sgb_mltreq_done, 1);
    integer("sgb_packet_max", sgb_packet_max);
    integer("sgb_packet_current", sgb_packet_current);
    block("sgb_packet_data", sgb_packet_data, sizeof sgb_packet_data);
    // The buffer is only read back by the apply that ends a capture, so it is saved only while one
    // is running.
    if (sgb_trn_status == trncapturing) block("sgb_vram_data", sgb_vram_data, sizeof sgb_vram_data);
    block("sgb_hidden", &sgb_hidden, 1);
    block("sgb_palset", &sgb_palset, 1);
}

// One chunk per call, false for a name it does not know. Each accepted chunk is checked with
// keepinrange before anything uses it.
bool tsgb::loadchunk(const tchunk& chunk) {
    const std::string& n = chunk.name;
    bool picture = false;
    if (n == "sgb_xfer_startbit") sgb_xfer_startbit = chunkbool(chunk);
    else if (n == "sgb_xfer_busy") sgb_xfer_busy = chunkbool(chunk);
    else if (n == "sgb_xfer_offset") sgb_xfer_offset = chunkint(chunk);
    else if (n == "sgb_xfer_data") chunkblock(chunk, sgb_xfer_data, sizeof sgb_xfer_data);
    else if (n == "sgb_joypad_max") sgb_joypad_max = chunkint(chunk);
    else if (n == "sgb_joypad_current") sgb_joypad_current = chunkint(chunk);
    else if (n == "sgb_joypad_done") sgb_joypad_done = chunkint(chunk);
    else if (n == "sgb_screen_frozen") sgb_screen_frozen = chunkint(chunk), picture = true;
    else if (n == "sgb_chardata") chunkblock(chunk, sgb_chardata, sizeof sgb_chardata), picture = true;
    else if (n == "sgb_pct_map") getwords(chunk, sgb_pct_map), picture = true;
    else if (n == "sgb_pal") getwords(chunk, sgb_pal), picture = true;
    else if (n == "sgb_rampal") getwords(chunk, sgb_rampal);
    else if (n == "sgb_trn_status") sgb_trn_status = chunkint(chunk);
    else if (n == "sgb_trn_select") sgb_trn_select = chunkint(chunk);
    else if (n == "sgb_chr_trn_select") sgb_chr_trn_select = chunkint(chunk);
    else if (n == "sgb_hasborder") sgb_hasborder = chunkbool(chunk);
    else if (n == "sgb_atf") chunkblock(chunk, sgb_atf, sizeof sgb_atf);
    else if (n == "sgb_attr") chunkblock(chunk, sgb_attr, sizeof sgb_attr);
    else if (n == "sgb_mltreq_done") sgb_mltreq_done = chunkbool(chunk);
    else if (n == "sgb_packet_max") sgb_packet_max = chunkint(chunk);
    else if (n == "sgb_packet_current") sgb_packet_current = chunkint(chunk);
    else if (n == "sgb_packet_data") chunkblock(chunk, sgb_packet_data, sizeof sgb_packet_data);
    else if (n == "sgb_vram_data") chunkblock(chunk, sgb_vram_data, sizeof sgb_vram_data);
    else if (n == "sgb_hidden") sgb_hidden = chunkbool(chunk);
    else if (n == "sgb_palset") sgb_palset = chunkbool(chunk);
    else return false;
    keepinrange();
    if (picture) {
        // The picture is rebuilt even under a mask: the state's border and
        // colours replace whatever was there before.
        borderdirty = true;
        // rebuild is called directly because update would skip it under a mask.
        rebuild();
        if (changehook) changehook();
    }
    return true;
}

// A damaged state must not make later packets or transfers write outside
// their buffers.
void tsgb::keepinrange() {
    // Offset 128 is the stop bit, so byte indices stay within 0 to 15.
    sgb_xfer_offset = std::clamp(sgb_xfer_offset, 0, 128);
    sgb_joypad_max &= 3;
    sgb_joypad_current &= 3;
    sgb_joypad_done &= 3;
    sgb_screen_frozen &= 3;
    if (sgb_trn_status < trnidle || sgb_trn_status > trncapturing) sgb_trn_status = trnidle;
    // Only 0 or 128, which keeps the tile copy at offset 0 or 4096.
    sgb_chr_trn_select &= 128;
    // This keeps the next packet's copy within the seven 16-byte slots.
    if (sgb_packet_current < 0 || sgb_packet_current >= maxpackets) sgb_packet_current = 0;
    sgb_packet_max = std::clamp(sgb_packet_max, 0, maxpackets);
}
