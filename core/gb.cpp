#include "core/gb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "base/files.h"
#include "base/settings.h"

namespace {

// The objects the machine talks to when its owner has not given it its own:
// they behave as an empty console (no picture, no sound, no cable).
struct tdefaults {
    tgbdraw draw;
    tgbsound sound;
    tsgb sgb;
    tgblinkbase link;
    tdebuggercore core;
    tdebugger debugger;
};

// Register classes of 0xF000-0xFFFF.
enum ioclassid : uint8_t {
    ioUnmapped = 0,
    ioEcho = 1,
    ioOam = 2,
    ioUnusable = 3,
    ioP1 = 4,
    ioSB = 5,
    ioSC = 6,
    ioDIV = 7,
    ioTIMA = 8,
    ioTMA = 9,
    ioTAC = 10,
    ioIF = 11,
    ioSound = 12,
    ioWave = 13,
    ioLCDC = 14,  // 14-27 run through 0xFF40-0xFF4D in address order
    ioSTAT = 15,
    ioSCY = 16,
    ioSCX = 17,
    ioLY = 18,
    ioLYC = 19,
    ioDMA = 20,
    ioBGP = 21,
    ioOBP0 = 22,
    ioOBP1 = 23,
    ioWY = 24,
    ioWX = 25,
    ioFF4C = 26,
    ioKEY1 = 27,
    ioVBK = 28,  // 28-35 run through 0xFF4F-0xFF56
    ioBoot = 29,
    ioHDMA1 = 30,
    ioHDMA2 = 31,
    ioHDMA3 = 32,
    ioHDMA4 = 33,
    ioHDMA5 = 34,
    ioIR = 35,
    ioBCPS = 36,
    ioBCPD = 37,
    ioOCPS = 38,
    ioOCPD = 39,
    ioSVBK = 40,
    ioFF72 = 41,  // 0xFF72-0xFF74
    ioFF75 = 42,
    ioHRAM = 43,
    ioIE = 44,
    ioPCM = 45,  // 0xFF76-0xFF77
};

void buildioclass(uint8_t* table)
{
    auto set = [table](int from, int to, uint8_t cls) {
        for (int a = from; a <= to; a++)
            table[a - 0xF000] = cls;
    };
    set(0xF000, 0xFFFF, ioUnmapped);
    set(0xF000, 0xFDFF, ioEcho);
    set(0xFE00, 0xFE9F, ioOam);
    set(0xFEA0, 0xFEFF, ioUnusable);
    set(0xFF00, 0xFF00, ioP1);
    set(0xFF01, 0xFF01, ioSB);
    set(0xFF02, 0xFF02, ioSC);
    for (int a = 0xFF04; a <= 0xFF07; a++)
        set(a, a, static_cast<uint8_t>(ioDIV + a - 0xFF04));
    set(0xFF0F, 0xFF0F, ioIF);
    set(0xFF10, 0xFF26, ioSound);
    set(0xFF30, 0xFF3F, ioWave);
    for (int a = 0xFF40; a <= 0xFF4D; a++)
        set(a, a, static_cast<uint8_t>(ioLCDC + a - 0xFF40));
    for (int a = 0xFF4F; a <= 0xFF56; a++)
        set(a, a, static_cast<uint8_t>(ioVBK + a - 0xFF4F));
    for (int a = 0xFF68; a <= 0xFF6B; a++)
        set(a, a, static_cast<uint8_t>(ioBCPS + a - 0xFF68));
    set(0xFF70, 0xFF70, ioSVBK);
    set(0xFF72, 0xFF74, ioFF72);
    set(0xFF75, 0xFF75, ioFF75);
    set(0xFF76, 0xFF77, ioPCM);
    set(0xFF80, 0xFFFE, ioHRAM);
    set(0xFFFF, 0xFFFF, ioIE);
}

// The logo every valid cartridge header carries; the GBC boot ROM leaves a
// copy of it in high RAM.
constexpr uint8_t headerlogo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
    0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
    0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
    0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

tdefaults& defaults()
{
    static tdefaults objects;
    objects.debugger.core = &objects.core;
    return objects;
}

}  // namespace

const uint8_t* gbheaderlogo() { return headerlogo; }

tgb::tgb()
{
    std::memset(spritedirty, 1, sizeof spritedirty);
    buildioclass(ioclass);

    tdefaults& d = defaults();
    draw = &d.draw;
    sound = &d.sound;
    sgb = &d.sgb;
    link = &d.link;
    debugger = &d.debugger;
    link->machine = this;

    wrambankptr = wram + 4096;
    vrambankptr = vram;
    pages[12].data = wram;
    pages[14].data = wram;
    pages[15] = tpage{nullptr, &tgb::ioreader, this};
    remap();
    attachdraw(draw);

    cpu.onread = &tgb::busread;
    cpu.onwrite = &tgb::buswrite;
    cpu.onstop = &tgb::busstop;
    cpu.onundefined = &tgb::busundefined;
    cpu.onidu = &tgb::busidu;
    cpu.busobj = this;
    cpu.pages = pages;
    cpu.busheld = &dmaactive;
    cpu.hram = hram;
    cpu.writecount = &writecount;
    drawframe = true;
}

tgb::~tgb() { freecart(); }

void tgb::attachdraw(tgbdraw* renderer)
{
    draw = renderer;
    draw->vram = vram;
    draw->oam = oam;
    draw->palram = palram;
    draw->reglog = reglog;
}

void tgb::attachcart(std::unique_ptr<tcart> newcart)
{
    freecart();
    cart = std::move(newcart);
    cart->pages = pages;
}

namespace {

void tell(const std::function<void(const std::string&)>& to, const std::string& text)
{
    if (to)
        to(text);
    else
        std::fprintf(stderr, "rux: %s\n", text.c_str());
}

}  // namespace

void tgb::loadbattery()
{
    if (!cart)
        return;
    try {
        cart->loadbattery();
    } catch (const std::exception& error) {
        tell(batteryfailed, error.what());
    }
}

// Never throws: the destructor comes this way too.
void tgb::savebattery()
{
    if (!cart)
        return;
    try {
        cart->savebattery();
    } catch (const std::exception& error) {
        tell(batteryfailed, error.what());
    }
    if (!cart->batterynote.empty()) {
        tell(batterynote, cart->batterynote);
        cart->batterynote.clear();
    }
}

void tgb::freecart()
{
    if (!cart)
        return;
    // The cartridge goes whatever happens.
    savebattery();
    cart.reset();
}

// --- reads -----------------------------------------------------------------

uint8_t tgb::readmem(uint16_t address) { return readpage(pages, address); }

uint8_t tgb::ioreader(void* obj, uint16_t address)
{
    return static_cast<tgb*>(obj)->ioread(address);
}

uint8_t tgb::vramreader(void* obj, uint16_t address)
{
    tgb* gb = static_cast<tgb*>(obj);
    gb->lcdsync();
    return gb->vraminacc ? 0xFF : gb->vrambankptr[address - 0x8000];
}

uint8_t tgb::bootreader(void* obj, uint16_t address)
{
    tgb* gb = static_cast<tgb*>(obj);
    if (address < 0x100)
        return gb->bootrom[address];
    if (gb->bootromsize == 2048 && address >= 0x200 && address < 0x900)
        return gb->bootrom[address - 0x100];
    return gb->cart->readrom(address);
}

// The CPU's own accesses, unlike the debugger's and the DMA's, can disturb
// OAM while the PPU scans it; only 0xFE00-0xFEFF takes that detour.
uint8_t tgb::busread(void* obj, uint16_t address)
{
    tgb* gb = static_cast<tgb*>(obj);
    if ((address >> 8) == 0xFE)
        gb->oambugaccess(address, false);
    uint8_t moving;
    if (gb->dmaactive && !gb->gbchw && gb->dmabusconflict(address, moving))
        return moving;
    return gb->readmem(address);
}

void tgb::buswrite(void* obj, uint16_t address, uint8_t value)
{
    tgb* gb = static_cast<tgb*>(obj);
    if ((address >> 8) == 0xFE)
        gb->oambugaccess(address, true);
    gb->writemem(address, value);
}

void tgb::busidu(void* obj, uint16_t value) { static_cast<tgb*>(obj)->oambugidu(value); }

void tgb::busstop(void* obj) { static_cast<tgb*>(obj)->speedswitch(); }

void tgb::busundefined(void* obj) { static_cast<tgb*>(obj)->debugmode = true; }

// The GBC's spare registers 0xFF72 and 0xFF73 hold any byte; 0xFF74 only
// in GBC mode.
bool tgb::undocopen(uint16_t address) const { return gbchw && (address != 0xFF74 || gbcmode); }

static int fea0index(uint16_t address) { return (address & 7) + 8 * ((address - 0xFEA0) >> 5); }

uint8_t tgb::ioread(uint16_t address)
{
    const uint8_t* palbytes = reinterpret_cast<const uint8_t*>(palram);
    switch (ioclass[address & 0xFFF]) {
    case ioEcho: return wrambankptr[address & 0xFFF];
    case ioOam:
        lcdsync();
        return oaminacc || (dmaactive && dmablocksoam(address)) ? 0xFF : oam[address & 0xFF];
    case ioUnusable:
        lcdsync();
        if (oaminacc || (dmaactive && dmablocksoam(address)))
            return 0xFF;
        return gbchw ? fea0ram[fea0index(address)] : 0x00;
    case ioP1: return RJOY | 0xC0;
    case ioSB: return SB;
    case ioSC: return static_cast<uint8_t>(SC | (gbcmode ? 0x7C : 0x7E));
    case ioDIV: return divread(address);
    case ioTIMA:
        settletima();
        return TIMA;
    case ioTMA: return TMA;
    case ioTAC: return TAC | 0xF8;
    case ioIF: return static_cast<uint8_t>(IF | 0xE0);
    case ioSound:
        sound->accessunits = accessoffset();
        return sound->readreg(address & 0xFF);
    case ioWave:
        sound->accessunits = accessoffset();
        return sound->readwave(address & 0x0F);
    case ioLCDC: return static_cast<uint8_t>(LCDC);
    case ioSTAT:
        lcdsync();
        return static_cast<uint8_t>(STAT);
    case ioSCY: return draw->scy;
    case ioSCX: return draw->scx;
    case ioLY: return LY;
    case ioLYC: return static_cast<uint8_t>(LYC);
    case ioDMA: return DMA;
    case ioBGP: return draw->bgp;
    case ioOBP0: return draw->obp[0];
    case ioOBP1: return draw->obp[1];
    case ioWY: return draw->wy;
    case ioWX: return draw->wx;
    case ioKEY1: return gbcmode ? static_cast<uint8_t>(speedarmed | doublespeed << 7 | 0x7E) : 0xFF;
    case ioVBK: return gbchw ? static_cast<uint8_t>(VBK | 0xFE) : 0xFF;
    case ioHDMA1: return gbcmode ? hdmasrc >> 8 : 0xFF;
    case ioHDMA2: return gbcmode ? hdmasrc & 0xFF : 0xFF;
    case ioHDMA3: return gbcmode ? hdmadst >> 8 : 0xFF;
    case ioHDMA4: return gbcmode ? hdmadst & 0xFF : 0xFF;
    case ioHDMA5: return gbcmode ? static_cast<uint8_t>(HDMA5) : 0xFF;
    case ioIR: return gbcmode ? IR | 0x3E : 0xFF;
    case ioBCPS: return gbchw ? BCPS | 0x40 : 0xFF;
    case ioBCPD:
        lcdsync();
        return gbcmode && !vraminacc ? palbytes[BCPS & 0x3F] : 0xFF;
    case ioOCPS: return gbchw ? OCPS | 0x40 : 0xFF;
    case ioOCPD:
        lcdsync();
        return gbcmode && !vraminacc ? palbytes[64 + (OCPS & 0x3F)] : 0xFF;
    case ioSVBK: return gbcmode ? static_cast<uint8_t>(SVBK | 0xF8) : 0xFF;
    case ioFF72: return undocopen(address) ? undocregs[address - 0xFF72] : 0xFF;
    case ioFF75: return gbchw ? undocregs[3] | 0x8F : 0xFF;
    case ioPCM:
        if (!gbchw)
            return 0xFF;
        sound->accessunits = accessoffset();
        return sound->amplitudes(address == 0xFF77);
    case ioHRAM: return hram[address & 0x7F];
    case ioIE: return static_cast<uint8_t>(IE);
    default: return 0xFF;
    }
}

// --- writes ----------------------------------------------------------------

void tgb::writemem(uint16_t address, uint8_t value)
{
    writecount++;
    switch (address >> 12) {
    case 0x0: case 0x1: case 0x2: case 0x3:
    case 0x4: case 0x5: case 0x6: case 0x7:
        cart->writerom(address, value);
        return;
    case 0x8: case 0x9: {
        lcdsync();
        if (vidinacc)
            return;
        uint8_t& cell = vrambankptr[address - 0x8000];
        if (cell != value) {
            cell = value;
            draw->vramwrite(VBK, address - 0x8000);
        }
        return;
    }
    case 0xA: case 0xB:
        if (cartramwatch)
            cartramwatch(address, value);
        cart->writeram(address, value);
        return;
    case 0xC: case 0xE:
        wram[address & 0xFFF] = value;
        return;
    case 0xD:
        wrambankptr[address & 0xFFF] = value;
        return;
    default:
        iowrite(address, value);
    }
}

void tgb::iowrite(uint16_t address, uint8_t value)
{
    switch (ioclass[address & 0xFFF]) {
    case ioEcho: wrambankptr[address - 0xF000] = value; return;
    case ioOam:
        // The sprites' share of pixel transfer is planned with OAM as it is.
        if (vidtime < lcdfoldend) {
            lcdcatchup();
            cpu.breakout = true;
        }
        if (!dmaactive || !dmablocksoam(address))
            oamwrite(address - 0xFE00, value);
        return;
    case ioUnusable:
        lcdsync();
        if (gbchw && !oaminacc && !(dmaactive && dmablocksoam(address)))
            fea0ram[fea0index(address)] = value;
        return;
    case ioP1:
        if (sgbmode)
            sgb->joypadwrite(value, RJOY);
        RJOY = static_cast<uint8_t>((value & 0x30) | 0xC0 | (RJOY & 0x0F));
        updatejoypad();
        return;
    case ioSB:
        SB = value;
        link->outgoingdata = value;
        return;
    case ioSC: writeserialcontrol(value); return;
    case ioDIV: writediv(); return;
    case ioTIMA: writetima(value); return;
    case ioTMA: writetma(value); return;
    case ioTAC: writetac(value); return;
    case ioIF:
        IF = value & 0x1F;
        cpu.breakout = true;
        return;
    case ioSound:
        sound->accessunits = accessoffset();
        sound->writereg(address & 0xFF, value);
        return;
    case ioWave:
        sound->accessunits = accessoffset();
        sound->writewave(address & 0x0F, value);
        return;
    case ioLCDC:
        lcdunfold();
        if (value & 0x80)
            logregwrite(address, static_cast<uint8_t>(LCDC), value);
        setlcdc(value);
        cpu.breakout = true;
        return;
    case ioSTAT:
        lcdsync();
        setstat(value);
        cpu.breakout = true;
        return;
    case ioSCY:
        writelogged(address, draw->scy, value);
        return;
    case ioSCX:
        writelogged(address, draw->scx, value);
        return;
    case ioLYC:
        lcdsync();
        LYC = value;
        updatestatline();
        cpu.breakout = true;
        return;
    case ioDMA:
        // The planned window assumed OAM stays put.
        lcdunfold();
        oamdma(value);
        return;
    case ioBGP:
        writelogged(address, draw->bgp, value);
        return;
    case ioOBP0:
        writelogged(address, draw->obp[0], value);
        return;
    case ioOBP1:
        writelogged(address, draw->obp[1], value);
        return;
    case ioWY:
        writelogged(address, draw->wy, value);
        return;
    case ioWX:
        writelogged(address, draw->wx, value);
        return;
    case ioKEY1:
        if (gbcmode)
            speedarmed = value & 1;
        return;
    case ioVBK:
        if (gbcmode)
            setvbk(value);
        return;
    case ioBoot: writeboot(value); return;
    case ioHDMA1:
        if (gbcmode)
            hdmasrc = static_cast<uint16_t>(value << 8 | (hdmasrc & 0xFF));
        return;
    case ioHDMA2:
        if (gbcmode)
            hdmasrc = static_cast<uint16_t>((hdmasrc & 0xFF00) | value);
        return;
    case ioHDMA3:
        if (gbcmode)
            hdmadst = static_cast<uint16_t>(value << 8 | (hdmadst & 0xFF));
        return;
    case ioHDMA4:
        if (gbcmode)
            hdmadst = static_cast<uint16_t>((hdmadst & 0xFF00) | value);
        return;
    case ioHDMA5:
        if (gbcmode) {
            lcdunfold();
            writehdma5(value);
            cpu.breakout = true;
        }
        return;
    case ioIR:
        if (gbcmode)
            IR = value;
        return;
    case ioBCPS:
        if (gbcmode)
            BCPS = value;
        return;
    case ioBCPD:
        if (gbcmode)
            palettewrite(BCPS, 0, value);
        return;
    case ioOCPS:
        if (gbcmode)
            OCPS = value;
        return;
    case ioOCPD:
        if (gbcmode)
            palettewrite(OCPS, 64, value);
        return;
    case ioSVBK:
        if (gbcmode)
            setsvbk(value);
        return;
    case ioFF72:
        if (undocopen(address))
            undocregs[address - 0xFF72] = value;
        return;
    case ioFF75:
        if (gbchw)
            undocregs[3] = value & 0x70;
        return;
    case ioHRAM: hram[address & 0x7F] = value; return;
    case ioIE:
        IE = value;  // all eight bits are kept; only 0-4 request anything
        cpu.breakout = true;
        return;
    default: return;
    }
}

void tgb::oamwrite(int offset, uint8_t value)
{
    if (!oamwriteinacc)
        oamstore(offset, value);
}

// Stores an OAM byte whatever the access rules say, with the sprite-timing
// marks and the renderer's notice.
void tgb::oamstore(int offset, uint8_t value)
{
    if (oam[offset] == value)
        return;
    if ((offset & 3) == 0)
        markspritelines(oam[offset]);
    oam[offset] = value;
    if ((offset & 2) == 0)
        markspritelines(oam[offset & ~3]);
    draw->oamwrite(offset);
}

// A sprite's Y or X changed: the lines it covers need their sprite timing
// computed again.
void tgb::markspritelines(int y)
{
    // The table starts 16 lines above the screen, so the index is y itself
    // (an offset from a pointer below the table's start would be undefined).
    if (y - 16 >= 144)
        return;
    int count = spriteheight == 16 ? 16 : 8;
    std::memset(spritedirty + y, 1, count);
}

void tgb::palettewrite(uint8_t& indexreg, int base, uint8_t value)
{
    lcdsync();
    if (!palinacc) {
        int index = base + (indexreg & 0x3F);
        uint8_t* palbytes = reinterpret_cast<uint8_t*>(palram);
        if (palbytes[index] != value) {
            logregwrite(base ? 0xFF6B : 0xFF69, palbytes[index], value, static_cast<uint8_t>(index));
            // Stamped at once, like the video registers, when it may fall in
            // the line being drawn.
            if (lcdstate >= 4 && lcdstate <= 7)
                cpu.breakout = true;
            palbytes[index] = value;
            draw->palwrite(index);
        }
    }
    if (indexreg & 0x80)
        indexreg = static_cast<uint8_t>(0x80 | ((indexreg + 1) & 0x3F));
}

void tgb::writeboot(uint8_t)
{
    if (bootromsize == 0)
        return;
    if (gbchw && cpu.de() == 0x0008) {
        gbcmode = false;
        draw->cgbmode = false;
        draw->init();
    }
    mapbootrom(false);
}

// --- banks and access -------------------------------------------------------

void tgb::setsvbk(uint8_t value)
{
    SVBK = value & 7;
    int bank = SVBK ? SVBK : 1;
    wrambankptr = wram + 4096 * bank;
    remap();
}

void tgb::setvbk(uint8_t value)
{
    VBK = value & 1;
    vrambankptr = vram + 8192 * VBK;
    remap();
}

void tgb::remap()
{
    if (vraminacc || vidinacc || vramclosing) {
        pages[8] = tpage{nullptr, &tgb::vramreader, this};
        pages[9] = tpage{nullptr, &tgb::vramreader, this};
    } else {
        pages[8] = tpage{vrambankptr, &tgb::vramreader, this};
        pages[9] = tpage{vrambankptr + 0x1000, &tgb::vramreader, this};
    }
    pages[13].data = wrambankptr;
}

namespace {

enum : uint8_t {
    accvideo = 1,     // VRAM and palette memory closed to writes, palettes to reads
    accvram = 2,      // VRAM closed to reads
    accoam = 4,       // OAM closed to reads
    accoamwrite = 8,  // OAM closed to writes
    accclosing = 16,  // VRAM open but closing at an event the CPU may run through
};

// The CPU's access to video memory while each LCD state's event is next.
constexpr uint8_t accessbits(int state, bool gbc)
{
    bool video = state == 5 || state == 6;
    bool vram = video || (state == 4 && !gbc);
    bool oam = (state >= 2 && state <= 4) || vram;
    // OAM closes to writes a cycle after it closes to reads as a line
    // begins, and on the DMG opens to them again for the cycle before
    // pixel transfer. VRAM closes to reads at the start of pixel transfer
    // (on the DMG a cycle earlier), an event the CPU may run through from
    // the line's start on.
    bool oamwrite = oam && (gbc || (state != 2 && state != 4));
    bool closing = !vram && state >= 2 && state <= 4;
    return static_cast<uint8_t>((video ? accvideo : 0) | (vram ? accvram : 0) | (oam ? accoam : 0) |
                                (oamwrite ? accoamwrite : 0) | (closing ? accclosing : 0));
}

struct taccesstable {
    uint8_t bits[2][17];
    constexpr taccesstable() : bits()
    {
        for (int s = 0; s < 17; s++) {
            bits[0][s] = accessbits(s, false);
            bits[1][s] = accessbits(s, true);
        }
    }
};
constexpr taccesstable accesstable;

}  // namespace

void tgb::updateaccess()
{
    accessstale = false;
    uint8_t bits = 0;
    if (activesettings.EmulateInaccVRAM && lcdstate < 17)
        bits = accesstable.bits[gbchw ? 1 : 0][lcdstate];
    bool vid = bits & accvideo, vr = bits & accvram, closing = bits & accclosing;
    bool changed = vid != vidinacc || vr != vraminacc || closing != vramclosing;
    vidinacc = palinacc = vid;
    vraminacc = vr;
    vramclosing = closing;
    oaminacc = bits & accoam;
    oamwriteinacc = bits & accoamwrite;
    if (changed)
        remap();
}

// --- boot ROM ----------------------------------------------------------------

// A GBC boot ROM file holds the ROM alone or with the 256 bytes where the
// cartridge header shows through.
static bool gbcbootromsize(size_t size) { return size == 2048 || size == 2304; }

// Only three sizes are accepted, so nothing larger is ever read in; a name
// that leads to a FIFO or device counts as no file.
static std::optional<std::vector<uint8_t>> readbootrom(const std::string& path)
{
    try {
        std::optional<std::vector<uint8_t>> image = readfilehead(path, 2305);
        if (image && (image->size() == 256 || gbcbootromsize(image->size())))
            return image;
    } catch (const std::runtime_error&) {
    }
    return std::nullopt;
}

bool tgb::loadbootrom(const std::string& path)
{
    std::optional<std::vector<uint8_t>> file = readbootrom(path);
    if (!file)
        return false;
    std::vector<uint8_t> image = std::move(*file);
    if (gbcmode) {
        if (image.size() == 2304)
            image.erase(image.begin() + 0x100, image.begin() + 0x200);
        if (image.size() != 2048)
            return false;
    } else if (image.size() != 256) {
        return false;
    }
    mapbootrom(true);
    bootrom = std::move(image);
    return true;
}

void tgb::mapbootrom(bool on)
{
    if (!on) {
        bootrom.clear();
        bootromsize = 0;
        cart->mapbank0();
        return;
    }
    bootromsize = gbcmode ? 2048 : 256;
    bootrom.resize(bootromsize, 0xFF);
    cart->mapbank0();
    pages[0] = tpage{nullptr, &tgb::bootreader, this};
}

// --- reset -------------------------------------------------------------------

// A GBC boot ROM decides the mode itself, so GBC mode is chosen for it only
// when there is one to run: a file that is missing or of the wrong size is
// ignored, and a DMG program then starts in DMG mode as without one.
static bool bootromfile(const std::string& path)
{
    if (path.empty())
        return false;
    std::optional<std::vector<uint8_t>> image = readbootrom(path);
    return image && gbcbootromsize(image->size());
}

void tgb::choosesystemmode()
{
    uint8_t flag143 = readmem(0x0143);
    bool cgbflag = flag143 & 0x80;
    bool cgbonly = (flag143 & 0xC0) == 0xC0;
    bool sgbflag = readmem(0x0146) == 0x03 && readmem(0x014B) == 0x33;
    int mode = activesettings.SystemMode;
    if (mode < systemdmg || mode > systemgbcsgbborder)
        mode = systemdmg;

    bool sgbfirst = false;
    switch (mode) {
    case systemdmg: gbcmode = false; sgbmode = false; break;
    case systemgbc: gbcmode = cgbflag; sgbmode = false; break;
    case systemsgb: gbcmode = false; sgbmode = sgbflag || anycartonsgb; break;
    case systemautogbc: gbcmode = cgbflag; sgbmode = sgbflag && !cgbflag; break;
    case systemautosgb: gbcmode = cgbflag && !sgbflag; sgbmode = sgbflag; break;
    case systemsgbandgbc: gbcmode = cgbflag; sgbmode = sgbflag; break;
    case systemgbcsgbborder:
        if (cgbonly) {
            gbcmode = true;
            sgbmode = false;
        } else if (cgbflag && sgbflag) {
            sgbfirst = true;
        } else {
            gbcmode = cgbflag;
            sgbmode = sgbflag;
        }
        break;
    }
    if (activesettings.BootromEnabled && mode == systemgbc && bootromfile(activesettings.CgbBootRom))
        gbcmode = true;
    if (sgbmode)
        sgb->sgb_hidden = 0;

    if (sgbfirst) {
        sgbmode = true;
        if (!sgb->borderhook) {
            // First reset: run as SGB until the border has arrived, then the
            // hook resets the machine into GBC mode.
            sgb->borderhook = [this] { reset(); };
            gbcmode = false;
            sgb->sgb_hidden = 0;
            debugger->core->noinvalidbreak = true;
        } else {
            sgb->borderhook = nullptr;
            sgb->setmask(0);
            sgb->sgb_hidden = 1;
            sgb->sgb_joypad_current = 0;
            debugger->core->noinvalidbreak = false;
            gbcmode = true;
        }
    } else if (sgbmode) {
        sgb->borderhook = nullptr;
    }
    gbchw = gbcmode || mode == systemgbc;
    if (gbchw && !gbcmode)
        fillcompatibilitypalettes();
    draw->cgbmode = gbcmode;
    draw->sgbmode = sgbmode;
    draw->cgbhardware = gbchw;
    draw->init();
}

void tgb::resetcpu()
{
    if (gbchw) {
        cpu.setaf(0x1180);
        cpu.setbc(activesettings.DetectGBA ? 0x0100 : 0x0000);
        cpu.setde(gbcmode ? 0xFF56 : 0x0008);
        cpu.sethl(gbcmode ? 0x000D : 0x007C);
    } else if (sgbmode) {
        // The SGB's boot program leaves its own values; SGB programs tell
        // the SGB from the DMG by C.
        cpu.setaf(activesettings.DetectGBP ? 0xFF00 : 0x0100);
        cpu.setbc(0x0014);
        cpu.setde(0x0000);
        cpu.sethl(0xC060);
    } else {
        cpu.setaf(activesettings.DetectGBP ? 0xFFB0 : 0x01B0);
        cpu.setbc(0x0013);
        cpu.setde(0x00D8);
        cpu.sethl(0x014D);
    }
    cpu.PC = 0x0100;
    cpu.SP = 0xFFFE;
    cpu.IME = cpu.IMA = cpu.HALT = false;
    cpu.cpuquirk = false;
    cpu.clkopc = 0;
    cpu.breakout = true;
    cpu.haltbugemu = activesettings.EmulateHaltBug;
    doublespeed = speedarmed = false;
    ilines = 0;
}

void tgb::resetlcdposition()
{
    if (gbchw) {
        LY = gbcmode ? 144 : 148;
        STAT = (STAT & ~3) | 1;
        vidtime = gbcmode ? 150 : 44;
        setilines(intvblank, intvblank);
        DMA = 0x00;
    } else {
        setmode(0);
        lcdstate = 14;
        STAT = (STAT & ~3) | 1;
        ilines |= intvblank;
        vidtime = 28;
        LY = 0;
        DMA = 0xFF;
    }
    LYC = 0;
    draw->scx = draw->scy = draw->wx = draw->wy = 0;
    draw->bgp = 0xFC;
}

void tgb::resetgbcregisters()
{
    if (gbcmode) {
        fillpoweronpalettes();
        draw->obp[0] = draw->obp[1] = 0x00;
        BCPS = 0xC0;
        OCPS = 0xC1;
        hdmasrc = hdmadst = 0xFFFF;
        HDMA5 = -1;
        IR = 0;
    } else if (gbchw) {
        BCPS = 0xC8;
        OCPS = 0xD0;
        draw->obp[0] = draw->obp[1] = 0x00;
    } else {
        draw->obp[0] = draw->obp[1] = 0xFF;
    }
}

// Runs a boot ROM when one is configured and loads, else leaves the machine
// as a finished boot ROM would, the divider included.
void tgb::resetdivider()
{
    DIV = 0;
    divcount = 0;
    const std::string& image = gbchw ? activesettings.CgbBootRom : activesettings.DmgBootRom;
    if (activesettings.BootromEnabled && !image.empty() && loadbootrom(image)) {
        std::memset(vram, 0, gbchw ? sizeof vram : 8192);
        cpu.PC = 0x0000;
        writemem(0xFF26, 0x00);
        writemem(0xFF40, 0x00);
        return;
    }
    if (activesettings.UninitedWRAM == ramlikehardware)
        placepostbootbytes();
    // The phase within a DIV step is what the boot ROMs leave, measured on
    // the hardware: 26 units before the next step on the DMG, 68 on the GBC
    // running a DMG cartridge.
    if (gbcmode) {
        DIV = 30;
        divcount = 6524740;
    } else if (gbchw) {
        DIV = 38;
        divcount = 6525756;
    } else {
        DIV = 171;
        divcount = 11720166;
    }
    postbootvram();
}

void tgb::reset()
{
    framestopped = false;
    if (!cart)
        attachcart(std::make_unique<tcart>());
    cart->pages = pages;
    setsvbk(0);
    setvbk(0);
    cart->reset();
    gbcmode = sgbmode = false;
    choosesystemmode();

    resetcpu();

    std::memset(oam, 0, sizeof oam);
    std::memset(fea0ram, 0, sizeof fea0ram);
    std::memset(undocregs, 0, sizeof undocregs);
    fillpoweronram();
    trackinited = activesettings.DebugWRAMbreak;
    if (trackinited) {
        std::memset(wraminited, 0, sizeof wraminited);
        std::memset(hraminited, 0, sizeof hraminited);
        std::memset(oaminited, 0, sizeof oaminited);
    }
    debugger->core->rebuildwatches();
    std::memset(vram, 0, sizeof vram);
    std::fill(std::begin(joyinput), std::end(joyinput), 0);

    RJOY = gbchw ? 0xFF : 0xCF;
    SB = 0;
    SC = 0;
    DIV = TIMA = TMA = TAC = 0;
    LCDC = 0;
    delayedlcdint = false;
    spriteduration = 0;
    hdmacut = false;
    reglogcount = 0;
    reglogpending = false;
    setlcdc(0x91);
    setstat(0x00);
    IE = 0;
    IF = intvblank;
    timercd = divcount = divstep = 0;
    stepvalid = divwritten = timerirqdelayed = false;
    timaoverflowat = -1;
    dmaactive = dmaoverlap = false;
    pendingint = 0;
    haltextra = false;

    resetlcdposition();
    resetgbcregisters();

    sound->gbchw = gbchw;
    sound->sgbhw = sgbmode;
    sound->reset();
    if (sgbmode && !sgb->sgb_hidden)
        sgb->resetsgb();

    resetdivider();

    dividerloss = 0;
    pcfromstate = -1;
    lcdstate = 0;
    lcdpos = -1;
    afterload();
    serialbits = serialhalf = 0;
    link->resetlink();
}

void tgb::postbootvram()
{
    if (!gbchw) {
        for (int i = 0; i < 12; i++) {
            vram[0x1904 + i] = static_cast<uint8_t>(1 + i);
            vram[0x1924 + i] = static_cast<uint8_t>(13 + i);
        }
        vram[0x1910] = 25;
    }
    static constexpr uint8_t registered[8] = {0x3C, 0x42, 0xB9, 0xA5, 0xB9, 0xA5, 0x42, 0x3C};
    for (int row = 0; row < 8; row++)
        vram[0x0190 + 2 * row] = registered[row];
    for (int i = 0; i < 96; i++) {
        uint8_t byte = readmem(static_cast<uint16_t>(0x0104 + i / 2));
        int nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        uint8_t wide = 0;
        for (int bit = 0; bit < 4; bit++)
            if (nibble & (1 << bit))
                wide |= static_cast<uint8_t>(3 << (2 * bit));
        vram[16 + 4 * i] = wide;
        vram[18 + 4 * i] = wide;
    }
}

// --- after reset or a loaded state --------------------------------------------

static bool splitcbinstruction(const tgbcpu& cpu) { return cpu.lastopc == 0xCB && cpu.clkopc >= 8; }

void tgb::afterload()
{
    framestopped = false;
    remap();
    unpackflags(cpu);
    setspeed(doublespeed);
    timeralign();
    if (cpu.clkopc % 4 != 0 || cpu.clkopc > 20 || cpu.clkopc < 0)
        cpu.clkopc = 0;
    // A CB instruction split after its read (clkopc 12) also started two
    // bytes back, so both of its split points count here.
    int back = cpu.clkopc == 0 ? 0 : splitcbinstruction(cpu) ? 2 : 1;
    if (pcfromstate == -1)
        pcfromstate = static_cast<uint16_t>(cpu.PC - back);
    else
        cpu.PC = static_cast<uint16_t>(pcfromstate + back);
    if (splitcbinstruction(cpu))
        cpu.cbopc = readmem(static_cast<uint16_t>(cpu.PC - 1));
    debugger->core->curpc = pcfromstate;
    pcfromstate = -1;
    if (lcdstate == 0)
        restorelcd();
    updateaccess();
    std::memset(spritedirty, 1, sizeof spritedirty);
    spriteheight = LCDC & 4 ? 16 : 8;
    mapbootrom(bootromsize != 0);
    // The clock restarts below, so a transfer in progress is let go; a
    // state that carries one puts it back in terms of the new clock.
    dmaactive = dmaoverlap = false;
    frameclock = clockunits();
    dividerloss = 0;
    timaoverflowat = -1;
    haltedunits = 0;
    updatejoypad();
}

void tgb::beforesave()
{
    vidstatus = lcdstate == 6 ? 1 : 0;
    // Only a running LCD state has a frame position; one not derived yet
    // (just after a reset) or a switched-off LCD is rebuilt from the
    // registers on load, as a reset does.
    bool running = (LCDC & 0x80) && lcdstate >= 2 && lcdstate <= 16;
    lcdpos = running ? framepos() : -1;
    static constexpr uint8_t lcdinttable[17] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1};
    lcdint = lcdstate < 17 ? lcdinttable[lcdstate] : 0;
}

void tgb::setdivider(int32_t value) { divcount = value; }

int32_t tgb::clockunits() const
{
    return static_cast<int32_t>((static_cast<uint32_t>(dividervalue()) + dividerloss) & 0x7FFFFFFF);
}

// --- the frame -------------------------------------------------------------------

int32_t tgb::runframe()
{
    return runframe(INT32_MAX);
}

int32_t tgb::runframe(int32_t maxunits)
{
    const int32_t start = clockunits();
    if (!framestopped) {
        frameclock = start;
        reglogcount = 0;
        if (!(LCDC & 0x80))
            draw->skipframe = !drawframe;
    }
    framestopped = false;
    framedone = false;
    while (!framedone) {
        if (maxunits != INT32_MAX && ((clockunits() - start) & 0x7FFFFFFF) >= maxunits) {
            framestopped = true;
            break;
        }
        int32_t lcdstop = lcdwindow();
        int32_t timerstop = timerdistance();
        int32_t distance = std::min(lcdstop, timerstop);
        bool shortrun = distance <= 0 || timerirqdelayed || (cpu.IMA && !cpu.IME) || pendingint;
        if (shortrun)
            distance = mcycleunits;
        cpu.IME = cpu.IMA;
        bool halted = cpu.HALT;
        int32_t units = distance;
        if (halted && !debugmode && (IE & IF & 0x1F) == 0) {
            // Nothing can wake the CPU before the next event that may
            // request an enabled interrupt: the window passes without it,
            // whose own test would read IE and IF through the bus.
            if (!shortrun)
                units = std::min(haltwindow(lcdstop), timerstop);
            runstartbudget = units << clockshift;
            cpu.budget = 0;
        } else {
            if (vidtime < distance && distance <= lcdstop)
                lcdfoldend = distance;
            units = runcpuslice(distance);
            lcdfoldend = INT32_MIN;
        }
        account(units, halted);
        checkinterrupts();
        if (lcdstate == 1 && !framedone) {
            int32_t passed = (clockunits() - frameclock) & 0x7FFFFFFF;
            if (passed > 36000 && vidtime > 600)
                framedone = true;
        }
    }
    return (clockunits() - start) & 0x7FFFFFFF;
}

int32_t tgb::runcpuslice(int32_t distance)
{
    int32_t start = distance << clockshift;
    runstartbudget = start;
    if (debugmode)
        return rundebug(start);
    cpu.budget = start;
    incpuslice = true;
    runcpu(cpu);
    incpuslice = false;
    return (runstartbudget - cpu.budget) >> clockshift;
}

// Units from the end of the time accounted so far to the memory access the
// CPU is making, for the sound, whose wave channel moves on every unit. The
// slice's time is accounted only when it ends; an instruction reaches its
// access memtimetable clocks after its start, and a split one resumes with
// the access after taking its first four clocks. Debug runs step the CPU in
// small pieces, each placed after the clocks its window spent before it.
int32_t tgb::accessoffset() const
{
    if (!incpuslice)
        return 0;
    int32_t into = cpu.resuming ? -4 : memtimetable[cpu.lastopc];
    return (piecestart + runstartbudget - cpu.budget + into) >> clockshift;
}

// A cycle-sized run splits every instruction at its timing-sensitive access;
// a run of the whole window splits it only when the window ends before the
// access is done, and then returns. The clocks an instruction must have at
// the start of this run not to be split there: past the access from the
// start of the instruction (INC and DEC (HL) want their write too), one
// more after a resumed read-modify-write's read.
int32_t tgb::splitneed(int32_t resumedat) const
{
    if (resumedat > 0)
        return 5;
    bool incdechl = cpu.lastopc == 0x34 || cpu.lastopc == 0x35;
    return cpu.clkopc + (incdechl ? 8 : 4);
}

// Debug mode runs the CPU one machine cycle at a time and asks the debugger
// before each instruction's timing-sensitive access. Each cycle is a CPU run
// of its own, so a speed switch converts that cycle; the rest of the window
// is converted here, as a normal run converts its whole budget.
int32_t tgb::rundebug(int32_t startbudget)
{
    int32_t budget = startbudget;
    int32_t windowstart = startbudget;
    tdebuggercore* core = debugger->core;
    while (budget > 0) {
        if (cpu.clkopc == 0)
            core->curpc = cpu.PC;
        uint16_t pc = static_cast<uint16_t>(core->curpc);
        uint8_t opcode = readmem(pc);
        bool check = cpu.HALT;
        if (opcode != 0xCB)
            check = check || memtimetable[opcode] == cpu.clkopc;
        else
            check = check || memtimetablecb[readmem(static_cast<uint16_t>(pc + 1))] == cpu.clkopc;
        if (check) {
            // The trace and the user see DIV as of this instruction: the
            // window may have passed steps that only move it.
            countplainsteps((windowstart - budget) >> clockshift);
            if (core->tracer) {
                // The trace shows the clock of the instruction, not of the slice's start.
                debugunits = -((windowstart - budget) >> clockshift);
                core->traceinstruction();
                debugunits = 0;
            }
            int reason = core->checkinstruction();
            if (reason != breaknone) {
                // A flag left by the previous instruction has been served;
                // from here it says the user changed the machine.
                cpu.breakout = false;
                runstartbudget = windowstart;
                debugunits = -((windowstart - budget) >> clockshift);
                debugger->enterbreak(core->reasontext(reason), reason);
                debugunits = 0;
                if (cpu.breakout && !cpu.HALT) {
                    // The user changed the machine: plan again from here, but
                    // keep the time the slices before the stop took.
                    windowstart -= budget;
                    budget = 0;
                    break;
                }
            }
        }
        if (cpu.HALT && (IE & IF & 0x1F) == 0) {
            budget = 0;
            break;
        }
        int32_t shift = clockshift;
        int32_t before = budget;
        int32_t resumedat = cpu.clkopc;
        cpu.budget = runstartbudget = 4;
        piecestart = windowstart - budget;
        incpuslice = true;
        runcpu(cpu);
        incpuslice = false;
        piecestart = 0;
        if (clockshift != shift) {
            int32_t spentunits = (windowstart - budget) >> shift;
            budget = (budget >> shift) << clockshift;
            windowstart = budget + (spentunits << clockshift);
        }
        budget -= runstartbudget - cpu.budget;
        if (cpu.breakout || (cpu.clkopc > 0 && before < splitneed(resumedat)))
            break;
    }
    runstartbudget = windowstart;
    return (windowstart - budget) >> clockshift;
}

void tgb::account(int32_t units, bool halted)
{
    sound->pendingunits += units;
    if (halted)
        haltedunits += units;
    if (timerirqdelayed) {
        timerirqdelayed = false;
        TIMA = TMA;
        pulseline(inttimer);
    }
    timercd -= units;
    vidtime -= units;
    if (dmaactive)
        dmaprogress(clockunits());
    if ((cart->tickcountdown -= units) <= 0) {
        cart->tickcountdown += tcart::secondunits;
        cart->secondtick();
    }
    if (reglogpending)
        stamplog();
    runduevents();
}

// Handles every divider tick and LCD event that is due by now.
void tgb::runduevents()
{
    while (timercd <= 0) {
        countplainsteps(0);
        if (timercd <= 0)
            timertick();
    }
    lcdevents(1);
}

// A request seen while an instruction is split only keeps the next run short:
// whether it is dispatched depends on IE and IF once the instruction is
// complete, since the instruction may itself clear IF (EI ; LDH (IF),A).
void tgb::checkinterrupts()
{
    for (;;) {
        pendingint = cpu.IME ? IE & IF & 0x1F : 0;
        if (!pendingint || cpu.clkopc != 0)
            return;
        dispatchinterrupt();
        // The dispatch took time: let the timer and the LCD catch up.
        runduevents();
    }
}

// The CPU pushes the high byte of PC first and only then looks at IE and IF
// again to choose the vector: a push that lands in IE can cancel the
// dispatch, which then jumps to 0x0000 and leaves IF alone.
void tgb::dispatchinterrupt()
{
    pendingint = 0;
    if (debugmode)
        debugger->stackpushed();
    advance(((haltextra ? 2 : 0) + 10) >> (doublespeed ? 1 : 0));
    haltextra = false;
    cpu.HALT = cpu.IME = cpu.IMA = false;
    oambugdispatch(cpu.SP);
    cpu.SP = static_cast<uint16_t>(cpu.SP - 1);
    writemem(cpu.SP, cpu.PC >> 8);
    int32_t taken = IE & IF & 0x1F;
    cpu.SP = static_cast<uint16_t>(cpu.SP - 1);
    writemem(cpu.SP, cpu.PC & 0xFF);
    cpu.PC = 0x0000;
    for (int bit = 0; bit < 5; bit++) {
        if (taken & (1 << bit)) {
            cpu.PC = static_cast<uint16_t>(0x40 + 8 * bit);
            IF &= ~(1 << bit);
            break;
        }
    }
}
