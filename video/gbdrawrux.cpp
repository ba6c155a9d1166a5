#include "video/gbdrawrux.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "base/settings.h"
#include "video/colorscheme.h"
#include "video/gfxoutpal.h"

namespace {

constexpr uint8_t lcdcbgon = 0x01, lcdcobjon = 0x02, lcdcobjtall = 0x04, lcdcbgmap = 0x08;
constexpr uint8_t lcdctiles = 0x10, lcdcwinon = 0x20, lcdcwinmap = 0x40;
constexpr uint8_t attrbank = 0x08, attrflipx = 0x20, attrflipy = 0x40, attrpriority = 0x80;
constexpr uint8_t attrobp1 = 0x10;
constexpr int cgbspritebase = 36;

// Byte i of entry b is bit 7-i of b: one bit plane spread over eight pixels.
struct tbitspread {
    uint64_t v[256];
    constexpr tbitspread() : v() {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                if (b & (0x80 >> i)) v[b] |= 1ull << (8 * i);
    }
};
constexpr tbitspread spread;

constexpr uint64_t ones = 0x0101010101010101ull;

// Reverses the order of eight pixels held in memory order.
uint64_t mirror(uint64_t pixels) { return __builtin_bswap64(pixels); }

// Calls draw(at, column, fine, n) for the tiles of one map row that screen
// columns [x0, x1) show, left to right, where screen column x shows map
// pixel (x + delta) & 255: map column `column`, whose pixel `fine` is at
// screen column at + fine, shows n pixels from there. Each tile is drawn
// whole from column `at`: the pixels of a cut tile beyond [x0, x1) land in
// the line's slack or under the tile or window drawn next, or outside the
// part of the line a segment keeps.
template <class tdraw>
inline __attribute__((always_inline)) void eachtile(int x0, int x1, int delta, tdraw&& draw) {
    int x = x0;
    int p = (x + delta) & 255;
    if (x < x1 && (p & 7)) {
        const int fine = p & 7;
        const int n = std::min(8 - fine, x1 - x);
        draw(x - fine, p >> 3, fine, n);
        x += n;
        p = (p + n) & 255;
    }
    int column = p >> 3;
    for (; x + 8 <= x1; x += 8, ++column) draw(x, column & 31, 0, 8);
    if (x < x1) draw(x, column & 31, 0, x1 - x);
}

// Per byte 1 where a colour number (0-3) is not 0.
uint64_t opaque(uint64_t colours) { return (colours | (colours >> 1)) & ones; }

}  // namespace

tgbdrawrux::tgbdrawrux() : colors(&owncolors), colorlut(32768, 0) {
    for (int n = 0; n < 256; ++n) {
        tileindex[1][n] = static_cast<uint16_t>(n * 8);
        tileindex[0][n] = static_cast<uint16_t>((n >= 128 ? n : 256 + n) * 8);
    }
    for (int i = 0; i < 16; ++i) dmgcolors[i] = colorpresets[0].colors[i & 3];
    reflectorcolor = dmgcolors[0];
    std::memset(pixcache, 0, sizeof pixcache);
    std::memset(packed, 0, sizeof packed);
    std::memset(cover, 0, sizeof cover);
    std::memset(anysprite, 0, sizeof anysprite);
    std::memset(behindbg, 0, sizeof behindbg);
    std::memset(rawstore, 0, sizeof rawstore);
    std::memset(composestore, 0, sizeof composestore);
    std::memset(colflags, 0, sizeof colflags);
    for (int i = 0; i < 40; ++i) order[i] = static_cast<uint8_t>(i);
    for (int p = 0; p < 8; ++p) palbase[p] = 0x0101010101010101ull * static_cast<uint64_t>(4 + 4 * p);
    invalidate();
}

const uint8_t* tgbdrawrux::cachedrow(int bank, int tile, int row) const {
    return pixcache[(bank & 1) * rowsperbank + (tile % 384) * 8 + (row & 7)];
}

// ---- state changes reported by the machine

void tgbdrawrux::invalidate() {
    std::fill(std::begin(groupdirty), std::end(groupdirty), true);
    std::fill(std::begin(blockdirty), std::end(blockdirty), true);
    tilesdirty = true;
    lastbgp = lastobp[0] = lastobp[1] = lastlcdc = -1;
    std::fill(std::begin(spritedirty), std::end(spritedirty), true);
    spritesdirty = true;
    std::fill(std::begin(palflags), std::end(palflags), true);
    pallow = 0;
    palhigh = 63;
}

void tgbdrawrux::vramwrite(int bank, int address) {
    // The maps are read directly; only tile data is cached.
    if (address < 0 || address > 0x17FF) return;
    int at = (bank & 1) * 0x1800 + address;
    groupdirty[at >> 2] = true;
    blockdirty[at >> 8] = true;
    tilesdirty = true;
}

void tgbdrawrux::oamwrite(int offset) {
    if (offset < 0 || offset >= 160) return;
    spritedirty[offset >> 2] = true;
    spritesdirty = true;
}

void tgbdrawrux::palwrite(int index) {
    int entry = (index >> 1) & 63;
    palflags[entry] = true;
    pallow = std::min(pallow, entry);
    palhigh = std::max(palhigh, entry);
}

// ---- cache refresh

void tgbdrawrux::decodegroup(int group) {
    const int bank = group >= groups / 2 ? 1 : 0;
    const int address = (group - bank * (groups / 2)) * 4;
    const uint8_t* src = vram + bank * 0x2000 + address;
    for (int r = 0; r < 2; ++r) {
        const int row = address / 2 + r;
        uint64_t pixels = spread.v[src[2 * r]] | (spread.v[src[2 * r + 1]] << 1);
        uint8_t* dst = pixcache[bank * rowsperbank + row];
        std::memcpy(dst, &pixels, 8);
        if (bank == 0 && keeppacked)
            for (int half = 0; half < 2; ++half) {
                const uint8_t* p = dst + 4 * half;
                packed[row][half] = static_cast<uint8_t>(p[0] | (p[1] << 2) | (p[2] << 4) | (p[3] << 6));
            }
    }
}

void tgbdrawrux::decodetiles(int firstblock, int lastblock) {
    for (int b = firstblock; b <= lastblock; ++b) {
        if (!blockdirty[b]) continue;
        for (int g = b * 64; g < b * 64 + 64; ++g)
            if (groupdirty[g]) {
                decodegroup(g);
                groupdirty[g] = false;
            }
        blockdirty[b] = false;
    }
}

void tgbdrawrux::buildshades() {
    for (int c = 0; c < 4; ++c) shade[c] = static_cast<uint8_t>(4 + ((bgp >> (2 * c)) & 3));
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 4; ++i) bg4[v][i] = shade[(v >> (2 * i)) & 3];
    lastbgp = bgp;
    win4stale = true;
}

void tgbdrawrux::buildwindowtable() {
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 4; ++i) win4[v][i] = static_cast<uint8_t>(bg4[v][i] + 4);
    win4stale = false;
}

void tgbdrawrux::buildobjpal(int p) {
    for (int c = 0; c < 4; ++c) objpal[p][c] = static_cast<uint8_t>(12 + 4 * p + ((obp[p] >> (2 * c)) & 3));
    lastobp[p] = obp[p];
}

void tgbdrawrux::refreshcaches() {
    if (tilesdirty) {
        decodetiles(0, 23);
        if (cgbmode || bank1request) decodetiles(24, 47);
        tilesdirty = false;
        bank1request = false;
    }
    if (!cgbmode || keeppacked) {
        if (bgp != lastbgp) buildshades();
        for (int p = 0; p < 2; ++p)
            if (obp[p] != lastobp[p]) buildobjpal(p);
    }
    if ((lcdc & lcdcobjtall) != (lastlcdc & lcdcobjtall) || lastlcdc < 0) {
        spriteheight = (lcdc & lcdcobjtall) ? 16 : 8;
        std::fill(std::begin(spritedirty), std::end(spritedirty), true);
        spritesdirty = true;
        lastlcdc = lcdc;
    }
    if (spritesdirty) rebuildsprites();
    if (cgbmode && pallow <= palhigh) loadgbcpalette();
}

// Which lines each sprite covers. Coverage of a sprite is recomputed only
// when it changed or the limit cut it, so the limit can be applied again.
void tgbdrawrux::rebuildsprites() {
    std::memset(anysprite, 0, sizeof anysprite);
    std::memset(behindbg, 0, sizeof behindbg);
    for (int i = 0; i < 40; ++i) {
        const uint8_t* s = oam + 4 * i;
        if (spritedirty[i])
            for (auto& l : cover) l[i] = 0;
        const int y = s[0];
        if (y >= 1 && y <= 159) {
            // Line y-16 is entry y of the tables.
            for (int l = y; l < y + spriteheight; ++l) {
                anysprite[l] = 1;
                if (s[3] & attrpriority) behindbg[l] = 1;
                if (spritedirty[i]) cover[l][i] = 1;
            }
        }
        spritedirty[i] = false;
    }
    // The DMG order; the SGB also composes with it in GBC mode.
    buildorder();
    if (activesettings.SpriteLimit) limitsprites();
    spritesdirty = false;
}

// By X, then OAM number: drawn from the end, the leftmost ends on top.
void tgbdrawrux::buildorder() {
    for (int i = 0; i < 40; ++i) order[i] = static_cast<uint8_t>(i);
    for (int i = 1; i < 40; ++i) {
        uint8_t n = order[i];
        int j = i;
        while (j > 0 && oam[4 * order[j - 1] + 1] > oam[4 * n + 1]) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = n;
    }
}

// The hardware finds at most ten sprites per line, the first ten in OAM
// order whose rows cover it, whatever their X.
void tgbdrawrux::limitsprites() {
    for (int line = lines - 1; line >= 0; --line) {
        const int l = line + lineslack;
        if (!anysprite[l]) continue;
        int count = 0;
        for (int i = 0; i < 40; ++i)
            if (cover[l][i] && ++count > 10) {
                cover[l][i] = 0;
                spritedirty[i] = true;
            }
    }
}

void tgbdrawrux::loadgbcpalette() {
    for (int i = pallow; i <= palhigh; ++i)
        if (palflags[i]) {
            gfxout->pal[4 + i] = colorlut[palram[i] & 0x7FFF];
            palflags[i] = false;
        }
    gfxout->palchanged(4 + pallow, palhigh - pallow + 1);
    pallow = 64;
    palhigh = 0;
}

// ---- frame and line sequence

void tgbdrawrux::framebegin() {
    if (!gfxout) throw std::runtime_error("gbdraw.framebegin called w/o gfxout");
    frameend();  // a frame left open (the LCD switched off mid-frame) ends here
    winline = -1;
    wintriggered = false;
    winonline = false;
    inframe = true;
    framedrawn = !skipframe;
    if (framedrawn) gfxout->framebegin();
}

void tgbdrawrux::frameend() {
    if (!inframe) return;
    inframe = false;
    if (framedrawn) gfxout->frameend();
    framedrawn = false;
}

void tgbdrawrux::present() {
    if (!skipframe && gfxout) gfxout->present();
}

void tgbdrawrux::linestart(int ly) {
    if (!inframe) return;
    // The DMG shows WX = 166 as if it were 7.
    effwx = (!cgbhardware && wx == 166) ? 7 : wx;
    winonline = false;
    if ((ly == wy || ly == wy + 1) && (lcdc & lcdcwinon) && winline < 0) wintriggered = true;
    if (effwx <= 166 && wintriggered && (lcdc & lcdcwinon)) {
        winonline = true;
        ++winline;
    }
}

void tgbdrawrux::drawline(int ly) {
    if (!inframe || skipframe || ly < 0 || ly >= lines) return;
    refreshcaches();
    uint8_t* line = gfxout->getline(ly);
    if (!line) return;
    if (reglogcount <= 0) {
        if (!tilespastends()) {
            (this->*composer)(ly, line);
        } else {
            (this->*composer)(ly, composed);
            std::memcpy(line, composed, columns);
        }
    } else {
        drawlineexact(ly, line);
        exactlinedrawn(ly, line);
    }
    gfxout->flushline();
}

// A cut tile is drawn whole (see eachtile): past the line's left end when
// the background or window starts inside a tile there, past its right end
// when one ends inside a tile at column 160 or the background's last tile
// starts beyond column 152.
bool tgbdrawrux::tilespastends() const {
    if (!winonline) return (scx & 7) != 0;
    const int split = windowstart();
    return (split > 0 && (scx & 7) != 0) || split > 152 || effwx < 7 || (effwx & 7) != 7;
}

// ---- DMG composer

void tgbdrawrux::drawlinedmg(int ly, uint8_t* line) {
    if (ly < 0 || ly >= lines) return;
    if (!keeppacked) {
        keeppacked = true;
        invalidate();
        refreshcaches();
    }
    const bool sprites = (lcdc & lcdcobjon) && anysprite[ly + lineslack];
    const bool raw = sprites && behindbg[ly + lineslack];
    const int split = winonline ? windowstart() : columns;
    if (lcdc & lcdcbgon) {
        const int bgline = (scy + ly) & 255;
        const int bgmap = ((lcdc & lcdcbgmap) ? 0x1C00 : 0x1800) + (bgline / 8) * 32;
        const int bgend = std::min(split, drawend);
        if (drawstart < bgend) rundmg(line, drawstart, bgend, scx, bgmap, bgline & 7, false, raw);
        if (winonline) {
            const int winmap = ((lcdc & lcdcwinmap) ? 0x1C00 : 0x1800) + (winline / 8) * 32;
            const int from = std::max(split, drawstart);
            if (from < drawend) rundmg(line, from, drawend, 7 - effwx, winmap, winline & 7, true, raw);
        }
    } else {
        std::memset(line + drawstart, shade[0], static_cast<size_t>(drawend - drawstart));
        if (raw) std::memset(rawbuf, 0, columns);
    }
    if (sprites) spritesdmg(ly, line);
}

// Columns [x0, x1) from one map row; screen column x shows map pixel
// (x + delta) & 255. A tile takes two 4-pixel lookups.
void tgbdrawrux::rundmg(uint8_t* line, int x0, int x1, int delta, int mapaddr, int tilerow,
                         bool window, bool raw) {
    if (window && win4stale) buildwindowtable();
    const uint8_t (*table)[4] = window ? win4 : bg4;
    const uint16_t* tiles = tileindex[(lcdc & lcdctiles) ? 1 : 0];
    const uint8_t* map = vram + mapaddr;
    // Two loops, with and without the colour numbers kept for sprites
    // behind the background: the test stays out of the per-tile work.
    auto run = [&](auto keepraw) {
        eachtile(x0, x1, delta, [&](int at, int column, int, int) {
            const int row = tiles[map[column]] + tilerow;
            std::memcpy(line + at, table[packed[row][0]], 4);
            std::memcpy(line + at + 4, table[packed[row][1]], 4);
            if constexpr (decltype(keepraw)::value) std::memcpy(rawbuf + at, pixcache[row], 8);
        });
    };
    if (raw)
        run(std::true_type{});
    else
        run(std::false_type{});
}

// The row's colour numbers, with 0xFF in the mask where it is not colour 0
// and, behind the background, where the background is colour 0. Indices are
// filled in by the caller.
tgbdrawrux::tspriterow tgbdrawrux::spriterow(int ly, const uint8_t* s, int bank, bool behind) const {
    const uint8_t attr = s[3];
    int row = ly + 16 - s[0];
    if (attr & attrflipy) row = spriteheight - 1 - row;
    const int tile = spriteheight == 16 ? (s[2] & 0xFE) : s[2];
    tspriterow r;
    r.left = s[1] - 8;
    std::memcpy(&r.indices, pixcache[bank * rowsperbank + tile * 8 + row], 8);
    if (attr & attrflipx) r.indices = mirror(r.indices);
    uint64_t shown = opaque(r.indices);
    if (r.left <= -8 || r.left >= columns)
        shown = 0;  // X 0 or 168 and beyond: nothing on the line
    else if (behind) {
        uint64_t under;
        std::memcpy(&under, rawbuf + r.left, 8);
        shown &= ~opaque(under);
    }
    r.mask = shown * 0xFF;
    return r;
}

// A row wholly on the line is drawn with one 8-byte store.
void tgbdrawrux::blend(uint8_t* line, const tspriterow& row) {
    if (row.left >= 0 && row.left <= columns - 8) {
        uint64_t pixels;
        std::memcpy(&pixels, line + row.left, 8);
        pixels = (pixels & ~row.mask) | (row.indices & row.mask);
        std::memcpy(line + row.left, &pixels, 8);
        return;
    }
    for (int i = 0; i < 8; ++i) {
        const int x = row.left + i;
        if (x >= 0 && x < columns && ((row.mask >> (8 * i)) & 1)) line[x] = static_cast<uint8_t>(row.indices >> (8 * i));
    }
}

void tgbdrawrux::spritesdmg(int ly, uint8_t* line) {
    const uint8_t* covered = cover[ly + lineslack];
    for (int k = 39; k >= 0; --k) {
        const int n = order[k];
        if (!covered[n]) continue;
        const uint8_t* s = oam + 4 * n;
        tspriterow row = spriterow(ly, s, 0, s[3] & attrpriority);
        // Colour number c becomes colour[c], byte by byte.
        const uint8_t* colour = objpal[(s[3] & attrobp1) ? 1 : 0];
        const uint64_t low = row.indices & ones, high = (row.indices >> 1) & ones;
        row.indices = (low & ~high) * colour[1] + (high & ~low) * colour[2] + (low & high) * colour[3];
        blend(line, row);
    }
}

// ---- GBC composer

void tgbdrawrux::drawlinecgb(int ly, uint8_t* line) {
    if (ly < 0 || ly >= lines) return;
    const bool sprites = (lcdc & lcdcobjon) && anysprite[ly + lineslack];
    const bool raw = sprites && behindbg[ly + lineslack] && (lcdc & lcdcbgon);
    const int split = winonline ? windowstart() : columns;
    priocount = 0;
    const int bgline = (scy + ly) & 255;
    const int bgmap = ((lcdc & lcdcbgmap) ? 0x1C00 : 0x1800) + (bgline / 8) * 32;
    const int bgend = std::min(split, drawend);
    if (drawstart < bgend) runcgb(line, drawstart, bgend, scx, bgmap, bgline & 7, raw);
    if (winonline) {
        const int winmap = ((lcdc & lcdcwinmap) ? 0x1C00 : 0x1800) + (winline / 8) * 32;
        const int from = std::max(split, drawstart);
        if (from < drawend) runcgb(line, from, drawend, 7 - effwx, winmap, winline & 7, raw);
    }
    if (!sprites) return;
    spritescgb(ly, line);
    if (priocount > 0 && (lcdc & lcdcbgon)) redrawpriority(line);
}

// As rundmg, with the attribute byte of each map entry choosing palette,
// bank and mirroring. Eight pixels are offset by their palette base at once.
void tgbdrawrux::runcgb(uint8_t* line, int x0, int x1, int delta, int mapaddr, int tilerow, bool raw) {
    const uint16_t* tiles = tileindex[(lcdc & lcdctiles) ? 1 : 0];
    const uint8_t* map = vram + mapaddr;
    const uint8_t* attrs = vram + 0x2000 + mapaddr;
    // As in rundmg, one loop with and one without the raw colour numbers.
    auto run = [&](auto keepraw) {
        eachtile(x0, x1, delta, [&](int at, int column, int fine, int n) {
            const uint8_t attr = attrs[column];
            const int row = (attr & attrflipy) ? 7 - tilerow : tilerow;
            const int cacherow = ((attr & attrbank) ? rowsperbank : 0) + tiles[map[column]] + row;
            uint64_t colours;
            std::memcpy(&colours, pixcache[cacherow], 8);
            if (attr & attrflipx) colours = mirror(colours);
            const uint64_t indices = colours + palbase[attr & 7];
            std::memcpy(line + at, &indices, 8);
            if constexpr (decltype(keepraw)::value) std::memcpy(rawbuf + at, &colours, 8);
            if ((attr & attrpriority) && priocount < static_cast<int>(std::size(priotiles))) {
                if (priocount == 0) std::memset(colflags, 0, sizeof colflags);
                tpriotile& t = priotiles[priocount++];
                t.xstart = static_cast<int16_t>(at);
                t.x0 = static_cast<int16_t>(at + fine);
                t.x1 = static_cast<int16_t>(at + fine + n);
                std::memcpy(t.pixels, &indices, 8);
            }
        });
    };
    if (raw)
        run(std::true_type{});
    else
        run(std::false_type{});
}

// Lowest OAM number on top, whatever the X.
void tgbdrawrux::spritescgb(int ly, uint8_t* line) {
    const uint8_t* covered = cover[ly + lineslack];
    const bool masterpriority = lcdc & lcdcbgon;
    for (int n = 39; n >= 0; --n) {
        if (!covered[n]) continue;
        const uint8_t* s = oam + 4 * n;
        const uint8_t attr = s[3];
        tspriterow row = spriterow(ly, s, (attr & attrbank) ? 1 : 0, (attr & attrpriority) && masterpriority);
        row.indices += ones * static_cast<uint64_t>(cgbspritebase + 4 * (attr & 7));
        blend(line, row);
        colflags[std::max(0, row.left) / 8] = 1;
        colflags[std::max(0, s[1] - 1) / 8] = 1;
    }
}

// Background tiles with the priority attribute show their colours 1-3 above
// every sprite: paint them again where a sprite may have drawn.
void tgbdrawrux::redrawpriority(uint8_t* line) {
    for (int t = 0; t < priocount; ++t) {
        const tpriotile& tile = priotiles[t];
        if (!colflags[tile.x0 >> 3] && !colflags[(tile.x1 - 1) >> 3]) continue;
        for (int x = tile.x0; x < tile.x1; ++x) {
            const uint8_t v = tile.pixels[x - tile.xstart];
            if ((v & 3) && colflags[x >> 3]) line[x] = v;
        }
    }
}

// ---- LCD off, set-up

uint32_t tgbdrawrux::lcdoffcolor() const {
    if (cgbhardware) return 0xFFFFFF;
    if (!sgbmode || activesettings.SGBnocolors) return reflectorcolor;
    return gfxout->pal[4];
}

void tgbdrawrux::drawlcdoff() {
    if (inframe || skipframe || !gfxout) return;
    // A new colour would make the sink convert every line again, though the
    // frames of a switched-off LCD are all alike.
    const uint32_t colour = lcdoffcolor();
    if (gfxout->pal[1] != colour) {
        gfxout->pal[1] = colour;
        gfxout->palchanged(1, 1);
    }
    gfxout->framebegin();
    for (int y = 0; y < lines; ++y) {
        uint8_t* line = gfxout->getline(y);
        // The sink closes the open frame at its next framebegin.
        if (!line) return;
        std::memset(line, 1, columns);
        lcdoffline(y, line);
    }
    gfxout->frameend();
}

void tgbdrawrux::setpal(int first, int count, const uint32_t* source) {
    std::copy(source, source + count, gfxout->pal + first);
}

void tgbdrawrux::selectrenderer() {
    composer = cgbmode ? &tgbdrawrux::drawlinecgb : &tgbdrawrux::drawlinedmg;
}

void tgbdrawrux::init() {
    if (!gfxout) throw std::runtime_error("gbdraw.init called w/o gfxout");
    keeppacked = !cgbmode;
    colors->lcdcorrect = activesettings.LCDcolors && cgbhardware;
    colors->buildtables();
    for (uint16_t c = 0; c < 32768; ++c) colorlut[c] = colors->convert(c);
    selectrenderer();
    bank1request = true;
    invalidate();
    if (cgbhardware) {
        uint32_t* pal = gfxout->pal;
        if (cgbmode) {
            for (int i = 0; i < 64; ++i) pal[4 + i] = colorlut[palram[i] & 0x7FFF];
        } else {
            // A DMG program on a GBC: the colours the boot program left.
            for (int i = 0; i < 4; ++i) {
                pal[4 + i] = pal[8 + i] = colorlut[palram[i] & 0x7FFF];
                pal[12 + i] = colorlut[palram[32 + i] & 0x7FFF];
                pal[16 + i] = colorlut[palram[36 + i] & 0x7FFF];
            }
        }
        gfxout->palchanged(4, 64);
    } else if (!sgbmode || activesettings.SGBnocolors) {
        setpal(4, 16, dmgcolors);
        gfxout->palchanged(4, 16);
    }
    for (int p = 0; p < 8; ++p) palbase[p] = 0x0101010101010101ull * static_cast<uint64_t>(4 + 4 * p);
}
