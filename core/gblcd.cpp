// The LCD controller's timing: the state machine that moves LY and the STAT
// mode, raises the VBlank and STAT lines, opens and closes VRAM and OAM, and
// tells the renderer when to draw.
#include <algorithm>
#include <cstring>

#include "core/gb.h"

namespace {

// Units left in the line after each state's event.
constexpr int32_t statetable[17] = {0, 0, 226, 188, 186, 166, 100, 98, 0, 226, 216, 226, 0, 224, 0, 0, 188};

}  // namespace

// Runs the events due before `limit` (vidtime's scale) up to the end of
// the frame; the video memory the CPU may access is brought up to date
// once they have run, as no access comes between them.
void tgb::lcdevents(int32_t limit)
{
    const int32_t m = mcycleunits;
    const int32_t ds = doublespeed ? 1 : 0;
    while (vidtime < limit && !framedone) {
        switch (lcdstate) {
        case 1:  // LCD off
            draw->drawlcdoff();
            vidtime += 18000;
            break;
        case 2:  // M units into a visible line
            lcdstate = 3;
            delayedlcdint = false;
            oamwriteinacc = oaminacc;  // a cycle after OAM closed to reads
            setmode(2);
            vidtime += 40 - m;
            break;
        case 3:
            lcdstate = 4;
            accessstale = true;
            reglogcount = 0;
            reglogbase = 88 - 4 * ds;
            vidtime += 2;
            break;
        case 4:  // pixel transfer begins
            lcdstate = 5;
            spriteduration = calcspriteduration(LY);
            accessstale = true;
            setmode(3);
            reglogbase = 68 - 4 * ds;
            vidtime += 20;
            break;
        case 5:
            lcdstate = 6;
            draw->linestart(LY);
            reglogbase = 2 - 4 * ds;
            vidtime += spriteduration + 66;
            break;
        case 6:  // pixel transfer ends, HBlank begins
            lcdstate = 7;
            accessstale = true;
            // The HBlank request rises with the mode change, not a step later.
            delayedlcdint = false;
            setmode(0);
            reglogbase = -4 * ds;
            vidtime += 2;
            break;
        case 7:
            // Drawn a cycle into HBlank: a palette write in that cycle still
            // reaches the line's last pixels.
            lcdstate = 8;
            draw->reglogcount = reglogcount;
            draw->drawline(LY);
            reglogcount = 0;
            if (sgbmode)
                sgb->linecapture(LY);
            hdmablock();
            if (hdmacut) {
                vidtime = 0;
                hdmacut = false;
            }
            if (delayedlcdint) {
                delayedlcdint = false;
                updatestatline();
            }
            vidtime += 98 - spriteduration;
            break;
        case 8:  // end of a visible line
            LY++;
            delayedlcdint = true;
            if (LY == 144) {
                lcdstate = 9;
                draw->frameend();
                updatestatline();
            } else {
                lcdstate = 2;
                if (LY == 72 && vramviewer)
                    vramviewer();
                updatestatline();
                accessstale = true;
            }
            vidtime += m;
            break;
        case 9:  // VBlank begins
            lcdstate = 10;
            delayedlcdint = false;
            if (!(ilines & intvblank))
                haltcheck(intvblank);
            setilines(intvblank, intvblank);
            setmode(1);
            vidtime += 12 - m;
            break;
        case 10:
            lcdstate = 12;
            framedone = true;
            vidtime += 216;
            break;
        case 11:
            lcdstate = 12;
            delayedlcdint = false;
            updatestatline();
            vidtime += 228 - m;
            break;
        case 12:  // end of a VBlank line
            LY++;
            if (LY == 153) {
                lcdstate = 13;
                vidtime += 4;
            } else {
                lcdstate = 11;
                vidtime += m;
                delayedlcdint = true;
            }
            updatestatline();
            break;
        case 13:  // line 153 shows LY 0 for most of its time
            lcdstate = 14;
            LY = 0;
            updatestatline();
            vidtime += 224;
            break;
        case 14:  // a new frame begins
            lcdstate = 2;
            accessstale = true;
            draw->skipframe = !drawframe;
            draw->framebegin();
            vidtime += m;
            break;
        case 15:  // LCD just switched on
            lcdstate = 16;
            vidtime = 38 + (gbchw ? 2 : 0);
            break;
        case 16:  // the first line after switch-on has no mode 2
            lcdstate = 5;
            if (gbchw)
                vidtime -= 2;
            spriteduration = 0;
            accessstale = true;
            setmode(3);
            reglogbase = 68 - 4 * ds;
            vidtime += 20;
            break;
        default:  // never derived: start over from the LCD registers
            restorelcd();
            if (lcdstate == 0 || lcdstate > 16)
                lcdstate = (LCDC & 0x80) ? 14 : 1;
            if (vidtime <= 0)
                vidtime = m;
            break;
        }
    }
    settleaccess();
}

void tgb::haltcheck(int32_t line)
{
    if (gbchw && cpu.HALT && cpu.IME && (IE & line))
        haltextra = true;
}

void tgb::setmode(int mode)
{
    STAT = (STAT & ~3) | mode;
    if (mode != 1)
        ilines &= ~intvblank;  // a falling line requests nothing
    updatestatline();
}

void tgb::updatestatline()
{
    if (!(LCDC & 0x80)) {
        // With the LCD off the comparison stops: the LY=LYC flag keeps its
        // last value and so does its share of the line, so switching on
        // with the comparison still true requests nothing.
        setilines((STAT & 4) && (statenable & 0x40) ? intstat : 0, intstat);
        return;
    }
    if (lycmatch(lcdstate)) {
        STAT |= 4;
        if ((statenable & 0x40) && !(ilines & intstat))
            haltcheck(intstat);
    } else {
        STAT &= ~4;
    }
    // With no source enabled, the usual case, the line can only be low.
    bool high = (statenable & 0x78) && statsources(lcdstate, STAT & 3);
    // Right after LY changed the line may fall but not rise yet.
    if ((delayedlcdint && high) || high == ((ilines & intstat) != 0))
        return;
    setilines(high ? intstat : 0, intstat);
}

// The comparison reads as false while a line's LY is not settled yet.
bool tgb::lycmatch(int state) const { return LY == LYC && state != 2 && state != 9; }

// The STAT line's level from its enabled sources with the LCD on, `state`
// being the next event's and `mode` STAT's mode bits.
bool tgb::statsources(int state, int mode) const
{
    if (lycmatch(state) && (statenable & 0x40))
        return true;
    if (mode == 0 && state != 15 && state != 16 && (statenable & 0x08))
        return true;
    if (mode == 1 && (statenable & 0x10))
        return true;
    if ((mode == 2 || state == 2) && (statenable & 0x20))
        return true;
    // On the DMG the mode 2 source also fires as line 144 begins, together
    // with VBlank.
    return state == 10 && !gbchw && (statenable & 0x20);
}

// Units to the first LCD event the CPU must stop at. The short states of a
// line raise no request as long as the STAT line does not rise in them;
// what else they change (STAT's bits, the VRAM, OAM and palette windows,
// the renderer's steps) the CPU's accesses catch up with through lcdsync,
// so the CPU runs on through them. Every write that could make one of them
// raise the line ends the CPU run, and the window is planned again.
int32_t tgb::lcdwindow()
{
    int32_t t = vidtime;
    if (debugmode || dmaactive || !(LCDC & 0x80))
        return t;
    int s = lcdstate;
    bool level = ilines & intstat;
    bool delayed = delayedlcdint;
    int32_t sprites = spriteduration;
    for (;;) {
        int32_t step;
        int next, mode = 0;
        bool touchesline = true;
        switch (s) {
        case 2:
            delayed = false;
            next = 3, mode = 2, step = 40 - mcycleunits;
            break;
        case 3:
            touchesline = false;
            next = 4, step = 2;
            break;
        case 4:
            // The CPU cannot change what this depends on before the event
            // without ending its run (OAM writes end it while passing over).
            sprites = calcspriteduration(LY);
            next = 5, mode = 3, step = 20;
            break;
        case 5:
            touchesline = false;
            next = 6, step = sprites + 66;
            break;
        case 6:
            delayed = false;
            next = 7, mode = 0, step = 2;
            break;
        case 7:
            // The HBlank transfer takes the CPU's time.
            if ((gbcmode && HDMA5 >= 0) || hdmacut)
                return t;
            touchesline = delayed;
            delayed = false;
            next = 8, mode = 0, step = 98 - sprites;
            break;
        case 11:
            delayed = false;
            next = 12, mode = 1, step = 228 - mcycleunits;
            break;
        default:
            return t;
        }
        if (touchesline) {
            bool high = statsources(next, mode);
            if (!(delayed && high)) {
                if (high && !level)
                    return t;
                level = high;
            }
        }
        t += step;
        s = next;
    }
}

// Units to the first LCD event a halted CPU must wake or the frame end for,
// when the STAT line cannot wake it: VBlank. No access is made while it
// sleeps, so every event up to there may run when its window has passed;
// lcdstop is lcdwindow's answer.
int32_t tgb::haltwindow(int32_t lcdstop) const
{
    // The HBlank transfer takes time of its own; the sprite timing must see
    // OAM as the transfer leaves it at each line.
    if ((IE & intstat) || dmaactive || (gbcmode && HDMA5 >= 0) || hdmacut || !(LCDC & 0x80) ||
        lcdstate < 2 || lcdstate > 8 || LY >= 144)
        return lcdstop;
    return linerest() + (143 - LY) * lineunits + mcycleunits;
}

// Runs the events passed over in this CPU run that come before the end of
// the machine cycle of the access the CPU is making: a CPU run stopped at
// an event would have split the instruction before an access ending past
// it.
void tgb::lcdcatchup()
{
    lcdevents(std::min(lcdfoldend, accessoffset() + mcycleunits));
}

void tgb::setstat(uint8_t value)
{
    STAT = (value & 0x78) | (STAT & 7) | 0x80;
    // DMG hardware briefly raises the line on any STAT write in HBlank or
    // VBlank.
    if (!gbchw && (STAT & 3) <= 1 && (LCDC & 0x80))
        setilines(intstat, intstat);
    statenable = value;
    updatestatline();
}

void tgb::setlcdc(uint8_t value)
{
    int32_t old = LCDC;
    LCDC = value;
    if ((old ^ value) & 0x04) {
        std::memset(spritedirty, 1, sizeof spritedirty);
        spriteheight = (value & 0x04) ? 16 : 8;
    }
    if ((old ^ value) & 0x80) {
        drawframe = true;
        LY = 0;
        if (!(value & 0x80)) {
            lcdstate = 1;
            setmode(0);
            vidtime = 600;
            draw->frameend();
        } else {
            lcdstate = 15;
            vidtime = 0;
            setmode(0);
        }
        updateaccess();
    }
    draw->lcdc = static_cast<uint8_t>(LCDC);
}

void tgb::logregwrite(uint16_t address, uint8_t oldvalue, uint8_t newvalue, uint8_t index)
{
    if (reglogcount >= reglogsize)
        return;
    tregwrite& entry = reglog[reglogcount];
    entry.address = address;
    entry.oldvalue = oldvalue;
    entry.newvalue = newvalue;
    entry.index = index;
    reglogpending = true;
}

// The write happened at the end of the last CPU run: stamp it with the time
// left in pixel transfer, if it fell inside pixel transfer at all.
void tgb::stamplog()
{
    if (lcdstate >= 4 && lcdstate <= 7 && reglogcount < 24) {
        reglog[reglogcount].remaining = vidtime + reglogbase;
        // Units since pixel transfer began, counted back from the next event.
        const int32_t next[4] = {0, 20, 86 + spriteduration, 88 + spriteduration};
        const int32_t elapsed = next[lcdstate - 4] - vidtime;
        // Line 0's pixel transfer begins 4 dots later after its mode 2
        // request than the other lines' do.
        reglog[reglogcount].dot = 2 * elapsed + (LY == 0 ? 4 : 0);
        reglogcount++;
    }
    reglogpending = false;
}

// How much pixel transfer is lengthened on `line`, in units. The fine
// horizontal scroll drops SCX AND 7 dots at the line's start and HBlank
// begins with the machine cycle after the last of them; the dots the
// fetcher spends on sprites and on starting the window end on its own
// beat, which lines up with machine cycles so that only whole cycles show.
uint8_t tgb::calcspriteduration(int line)
{
    int scxfine = draw->scx & 7;
    int fetcherdots = spritedots(line) + windowdots(line);
    return static_cast<uint8_t>(2 * ((scxfine + 3) / 4 + fetcherdots / 4));
}

// The fetcher starts over for the window: 6 dots on a line that shows it.
int tgb::windowdots(int line) const
{
    return (LCDC & 0x20) && line >= draw->wy && draw->wx <= 166 ? 6 : 0;
}

// The dots the sprites on `line` add, cached per line. Each of the first ten
// costs 6 dots for its tile fetch. The background fetch already under way
// when the fetcher meets the leftmost sprite of a background tile must end
// first: 5 dots when that sprite starts on the tile's first pixel, one less
// for each pixel further in, none from the sixth. The other sprites of the
// same tile find the fetch done.
int tgb::spritedots(int line)
{
    if (!(LCDC & 0x02))
        return 0;
    int index = line + 16;
    if (index < 0 || index >= 176)
        return 0;
    // The wait depends on the fine scroll too; a line without sprites costs
    // nothing at any scroll.
    int scxfine = draw->scx & 7;
    if (!spritedirty[index] && (spritecache[index] == 0 || spritecachefine[index] == scxfine))
        return spritecache[index];

    int count = 0, total = 0;
    uint8_t wait[22] = {};  // per background tile, numbered from -1
    bool y17 = false;
    for (int sprite = 0; sprite < 40 && count < 10; sprite++) {
        int oamy = oam[4 * sprite];
        int y = oamy - 16;
        int x = oam[4 * sprite + 1] - 8;
        if (oamy == 17)
            y17 = true;
        if (x < -8 || x >= 160 || line < y || line >= y + spriteheight)
            continue;
        count++;
        int p = scxfine + x + 8;  // from the start of tile -1
        int w = 5 - std::min(p & 7, 5);
        if (w > wait[p / 8]) {
            total += w - wait[p / 8];
            wait[p / 8] = static_cast<uint8_t>(w);
        }
    }
    total += 6 * count;
    if (!gbchw && y17 && (count == 5 || count == 6))
        total += 4;
    spritecache[index] = static_cast<uint8_t>(total);
    spritecachefine[index] = static_cast<uint8_t>(scxfine);
    spritedirty[index] = 0;
    return total;
}

int32_t tgb::linerest() const
{
    int32_t table = lcdstate < 17 ? statetable[lcdstate] : 0;
    if (lcdstate == 6 || lcdstate == 7)
        table -= spriteduration;
    if (lcdstate == 2 || lcdstate == 9 || lcdstate == 11)
        table = 228 - mcycleunits;
    return table + vidtime + debugunits;
}

int32_t tgb::framepos() const
{
    int32_t pos = lcdstate == 14 ? 35112 - linerest() : LY * 228 + 228 - linerest();
    // At the very end of a line its rest is 0: the position is then the
    // next line's start, which for the last line is the next frame's.
    pos %= 35112;
    return pos < 0 ? pos + 35112 : pos;
}

// Derives the state from the saved registers and the frame position.
void tgb::restorelcd()
{
    const int32_t m = mcycleunits;
    int mode = STAT & 3;
    bool lcdon = LCDC & 0x80;
    if (lcdpos == -1) {
        if (!lcdon)
            lcdstate = 1;
        else if (mode == 0)
            lcdstate = 8;
        else if (mode == 1) {
            if (LY == 0)
                lcdstate = 14;
            else if (LY == 153)
                lcdstate = 13;
            else if (LY == 144 && !(ilines & intvblank))
                lcdstate = 9;
            else
                lcdstate = delayedlcdint ? 11 : 12;
        } else if (mode == 2)
            lcdstate = delayedlcdint ? 2 : 3;
        else
            lcdstate = vidstatus ? 6 : 5;
        return;
    }

    int32_t pos = lcdpos;
    if (!doublespeed)
        pos &= ~1;
    int32_t e = pos % 228;
    int32_t b = (228 - e) % 228;
    if (!lcdon) {
        lcdstate = 1;
        vidtime = 0;
        return;
    }
    int32_t line = pos / 228;
    if (pos <= 39 && mode == 0) {
        lcdstate = 16;
        vidtime = 40 - e;
    } else if (line == 144) {
        if (e < m) {
            lcdstate = 9;
            vidtime = m - e;
        } else if (e > 11) {
            lcdstate = 12;
            vidtime = b;
        } else {
            lcdstate = 10;
            vidtime = 12 - e;
        }
    } else if (line == 153) {
        if (e > 3) {
            lcdstate = 14;
            vidtime = b;
        } else {
            lcdstate = 13;
            vidtime = 4 - e;
        }
    } else if (line >= 145 && line <= 152) {
        if (e < m) {
            lcdstate = 11;
            vidtime = m - e;
        } else {
            lcdstate = 12;
            vidtime = b;
        }
    } else if (b == 0) {
        lcdstate = 2;
        vidtime = m;
    } else {
        lcdstate = 8;
        vidtime = b;
        for (int s = 2; s <= 8; s++) {
            int32_t rest = statetable[s];
            if (s == 6 || s == 7)
                rest -= spriteduration;
            if (s == 2)
                rest = 228 - m;
            if (rest <= b - 1) {
                lcdstate = static_cast<uint8_t>(s);
                vidtime = b - rest;
                break;
            }
        }
    }

    // The saved mode and interrupt state win over the position.
    int s = lcdstate;
    if (mode == 0 && s == 3) {
        s = 8;
    } else if (mode == 2 && (s == 2 || s == 8)) {
        s = 3;
        vidtime = 40;
    } else if (mode == 3 && (s == 7 || s == 8)) {
        s = 6;
    } else if (mode == 0 && s == 6) {
        s = 8;
        vidtime = b;
    }
    if (mode == 2 && s == 3 && lcdint == 0) {
        s = 2;
        vidtime = 2;
    } else if (mode == 0 && s == 8 && lcdint == 1) {
        s = 7;
        vidtime = 2;
    } else if (mode == 0 && s == 7 && lcdint == 0) {
        s = 8;
        vidtime = b;
    } else if (mode == 1 && s == 12 && lcdint == 0) {
        s = 11;
        vidtime = 2;
    } else if (mode == 1 && s == 11 && lcdint == 1) {
        s = 12;
        vidtime = b;
    }
    lcdstate = static_cast<uint8_t>(s);
}
