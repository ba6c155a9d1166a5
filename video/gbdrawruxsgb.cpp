/*
 * Adds Super Game Boy colouring on top of the base DMG renderer. When SGB colours apply and the
 * machine is not in GBC mode, the composer becomes drawlinesgb, which draws the DMG line and then
 * moves each 8-pixel cell's indices into the palette the SGB attribute map gives it, before laying
 * the border overlay over the line. The SGB screen mask state decides whether frames are presented
 * and whether lines are drawn blank. Lines drawn by other paths (LCD off, exact line drawing) get
 * the same overlay or cell colouring through the hooks.
 */
#include "video/gbdrawruxsgb.h"

#include <cstring>

#include "base/settings.h"
#include "video/gfxoutpal.h"
#include "video/sgb.h"

namespace {

// Eight pixels' shades (the low two bits of the DMG composer's indices)
// moved to screen palette p: 4 + 4p + shade.
constexpr uint64_t shademask = 0x0303030303030303ull;
// Example: p = 1 puts 8 in every byte, so a shade-2 byte becomes 2 + 8 = 10 = 4 + 4*1 + 2. Shades
// are at most 3 and the base at most 16, so no byte carries into the next.
constexpr uint64_t palettebase(int p) { return 0x0101010101010101ull * static_cast<uint64_t>(4 + 4 * p); }

}  // namespace

bool tgbdrawruxsgb::sgbcolours() const { return sgb && sgbmode && sgb->coloursactive(); }

void tgbdrawruxsgb::selectrenderer() {
    if (sgbcolours() && !cgbmode)
        composer = static_cast<tcomposer>(&tgbdrawruxsgb::drawlinesgb);
    else
        tgbdrawrux::selectrenderer();
}

// 0 when there is no SGB or SGB mode is off; present treats 1 as a freeze, and drawline treats 2
// or more as blanking.
int tgbdrawruxsgb::maskmode() const { return sgbmode && sgb ? sgb->sgb_screen_frozen : 0; }

void tgbdrawruxsgb::present() {
    if (maskmode() != 1) tgbdrawrux::present();
}

// A blanked screen is drawn like any other frame, so that it is shown
// whenever the frames around it would be.
void tgbdrawruxsgb::drawline(int ly) {
    if (maskmode() < 2) {
        tgbdrawrux::drawline(ly);
        return;
    }
    if (!inframe || skipframe || ly < 0 || ly >= lines) return;
    uint8_t* line = gfxout->getline(ly);
    if (!line) return;
    std::memset(line, 4, columns);  // colour 0 of every palette
    if (sgbcolours() && !cgbhardware) applyoverlay(ly, line);
    gfxout->flushline();
}

void tgbdrawruxsgb::lcdoffline(int y, uint8_t* line) {
    if (sgbcolours() && !cgbhardware) applyoverlay(y, line);
}

void tgbdrawruxsgb::drawlinesgb(int ly, uint8_t* line) {
    drawlinedmg(ly, line);
    colourcells(ly, line);
}

void tgbdrawruxsgb::exactlinedrawn(int ly, uint8_t* line) {
    if (composer == static_cast<tcomposer>(&tgbdrawruxsgb::drawlinesgb)) colourcells(ly, line);
}

void tgbdrawruxsgb::colourcells(int ly, uint8_t* line) const {
    // Each row of cells has five attribute bytes, each holding four 2-bit palette numbers for the
    // 20 cells; ly / 8 picks the row. Example: cell 5 reads attr[1] shifted right by 6 - 2*1 = 4.
    const uint8_t* attr = sgb->sgb_attr + (ly / 8) * 5;
    for (int cell = 0; cell < 20; ++cell) {
        const int p = (attr[cell / 4] >> (6 - 2 * (cell & 3))) & 3;
        uint64_t pixels;
        // memcpy moves eight bytes at once without alignment concerns; the line must hold at least
        // 160 bytes.
        std::memcpy(&pixels, line + 8 * cell, 8);
        pixels = (pixels & shademask) + palettebase(p);
        std::memcpy(line + 8 * cell, &pixels, 8);
    }
    applyoverlay(ly, line);
}

void tgbdrawruxsgb::applyoverlay(int ly, uint8_t* line) const {
    if (ly < 0 || ly >= lines || !sgb->overlayline[ly]) return;
    if (activesettings.Border != bordersgb && activesettings.Border != bordersgborpicture) return;
    const uint8_t* over = sgb->overlay[ly];
    const uint8_t* mask = sgb->overlaymask[ly];
    for (int x = 0; x < columns; x += 8) {
        uint64_t pixels, cover, keep;
        std::memcpy(&pixels, line + x, 8);
        std::memcpy(&cover, over + x, 8);
        std::memcpy(&keep, mask + x, 8);
        // Bytes that keep marks are cleared and the overlay's bytes are ORed in; unmarked bytes
        // keep the screen pixel as long as cover is zero there.
        pixels = (pixels & ~keep) | cover;
        std::memcpy(line + x, &pixels, 8);
    }
}
