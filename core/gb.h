#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cart/cart.h"
#include "core/gbcpu.h"
#include "core/page.h"
#include "debugger/debuggercore.h"
#include "link/gblinkbase.h"
#include "sound/gbsound.h"
#include "video/gbdraw.h"
#include "video/sgb.h"

// The 48-byte logo of a valid cartridge header.
const uint8_t* gbheaderlogo();

// Time is counted in units of 1/2097152 s: two CPU clocks at normal speed,
// four at double speed. A line is 228 units, a frame 154 lines.
constexpr int32_t unitspersecond = 2097152;
constexpr int32_t lineunits = 228;
constexpr int32_t frameunits = 154 * lineunits;

// Interrupt request lines, bit numbers of IF and IE.
enum : uint8_t {
    intvblank = 0x01,
    intstat = 0x02,
    inttimer = 0x04,
    intserial = 0x08,
    intjoypad = 0x10,
};

// The emulated Game Boy without its cartridge: CPU, memory, registers and
// the timing that ties them together. It owns the 64 KiB address space.
class tgb {
public:
    tgb();  // allocates the memory blocks and installs the CPU's bus
    ~tgb();
    tgb(const tgb&) = delete;
    tgb& operator=(const tgb&) = delete;

    // --- components -------------------------------------------------------
    void* owner = nullptr;
    std::unique_ptr<tcart> cart;
    tgbcpu cpu;
    tgbdraw* draw = nullptr;
    tgbsound* sound = nullptr;
    tsgb* sgb = nullptr;
    tgblinkbase* link = nullptr;
    tdebugger* debugger = nullptr;
    std::function<void()> vramviewer;  // refreshed once per frame at line 72
    // Sees every CPU write to 0xA000-0xBFFF, whether or not the cartridge has
    // RAM there (test programs report results in that area).
    std::function<void(uint16_t address, uint8_t value)> cartramwatch;
    // Told why a cartridge let go of by freecart could not write its
    // battery file; without it the failure goes to standard error.
    std::function<void(const std::string& reason)> batteryfailed;
    // Told what the user should know about the battery file that is no
    // failure (an unknown old file kept as a backup); standard error without.
    std::function<void(const std::string& text)> batterynote;

    // --- memory -----------------------------------------------------------
    uint8_t wram[32768] = {};
    uint8_t vram[16384] = {};
    uint8_t oam[160] = {};
    uint8_t hram[127] = {};
    uint8_t fea0ram[24] = {};
    uint8_t undocregs[4] = {};  // 0xFF72-0xFF75 of GBC hardware
    uint16_t palram[64] = {};  // 32 background then 32 sprite colours
    std::vector<uint8_t> bootrom;
    int32_t bootromsize = 0;
    uint8_t wraminited[4096] = {};
    uint8_t hraminited[127] = {};
    uint8_t oaminited[160] = {};
    bool trackinited = false;
    uint8_t ioclass[4096];

    // --- hardware model ---------------------------------------------------
    bool gbcmode = false;
    bool gbchw = false;
    bool sgbmode = false;
    // With systemsgb every cartridge runs as an SGB would run it, not only
    // those whose header asks for it (the headless runner's --model sgb).
    bool anycartonsgb = false;

    // --- banks and access -------------------------------------------------
    int32_t SVBK = 0;
    uint8_t* wrambankptr = nullptr;
    int32_t VBK = 0;
    uint8_t* vrambankptr = nullptr;
    bool vidinacc = false;
    bool vraminacc = false;
    bool palinacc = false;
    bool oaminacc = false;
    // OAM closes to writes a cycle after it closes to reads as a line
    // begins, and on the DMG opens to them again for the cycle before pixel
    // transfer.
    bool oamwriteinacc = false;

    // --- registers --------------------------------------------------------
    uint8_t RJOY = 0xCF;
    uint8_t SB = 0;
    int32_t SC = 0;
    uint8_t DIV = 0;
    uint8_t TIMA = 0;
    uint8_t TMA = 0;
    uint8_t TAC = 0;
    int32_t IF = 0;
    int32_t IE = 0;
    int32_t LCDC = 0;
    int32_t STAT = 0x80;
    uint8_t LY = 0;
    int32_t LYC = 0;
    uint8_t DMA = 0;
    // OAM DMA in progress: one byte per machine cycle from dmastartat (in
    // clockunits()); OAM is closed to the CPU while it runs, and also before
    // a restarted transfer begins when dmaoverlap is set.
    bool dmaactive = false;
    bool dmaoverlap = false;
    int32_t dmastartat = 0;
    int32_t dmacopied = 0;
    bool doublespeed = false;
    bool speedarmed = false;
    uint16_t hdmasrc = 0;
    uint16_t hdmadst = 0;
    int8_t HDMA5 = -1;
    bool hdmacut = false;
    uint8_t IR = 0;
    uint8_t BCPS = 0;
    uint8_t OCPS = 0;
    int32_t statenable = 0;

    // --- divider and timer ------------------------------------------------
    int32_t divcount = 0;
    int32_t divstep = 0;
    int32_t timercd = 0;
    bool stepvalid = false;
    int32_t laststep = 0;
    int32_t oldstep = 0;
    int32_t oldcd = 0;
    int32_t divmask = 127;
    int32_t timamask = -1;
    int32_t serialmask = -1;
    int32_t timerahead = 0;  // units from the next divider step to the next that acts
    bool timerirqdelayed = false;
    int32_t timaoverflowat = -1;  // clockunits() of TIMA's last overflow
    bool divwritten = false;
    int32_t divwritecd = 0;
    // Units the divider lost to DIV writes; it wraps, as the clock does.
    uint32_t dividerloss = 0;
    int32_t debugunits = 0;

    // --- interrupts, serial, joypad, speed --------------------------------
    int32_t ilines = 0;
    int32_t pendingint = 0;
    bool haltextra = false;
    int32_t serialbits = 0;
    int32_t serialhalf = 0;
    uint32_t joyinput[4] = {};
    uint32_t joyinput2[4] = {};
    int32_t clockshift = 1;
    int32_t mcycleunits = 2;

    // --- LCD --------------------------------------------------------------
    uint8_t lcdstate = 0;
    int32_t vidtime = 0;
    bool delayedlcdint = false;
    uint8_t spriteduration = 0;
    uint8_t spritedirty[176];
    uint8_t spritecache[176] = {};
    uint8_t spritecachefine[176] = {};  // the fine scroll each line was computed with
    int32_t spriteheight = 8;
    tregwrite reglog[reglogsize];
    int32_t reglogcount = 0;
    bool reglogpending = false;
    int32_t reglogbase = 0;
    int32_t lcdpos = -1;
    uint8_t lcdint = 0;
    int32_t vidstatus = 0;

    // --- other ------------------------------------------------------------
    bool drawframe = true;
    bool debugmode = false;
    uint32_t writecount = 0;
    int32_t haltedunits = 0;
    int32_t frameclock = 0;
    int32_t pcfromstate = -1;

    tpage pages[pagecount];

    // --- operations -------------------------------------------------------
    void attachdraw(tgbdraw* renderer);
    void attachcart(std::unique_ptr<tcart> newcart);
    void freecart();
    // Reads or writes the cartridge's battery file; a failure goes to
    // batteryfailed.
    void loadbattery();
    void savebattery();
    void reset();
    int32_t runframe();
    // The same, stopping early once `maxunits` clock units have passed (at
    // the end of the step running then); the next call finishes that frame.
    // Returns the units this call ran.
    int32_t runframe(int32_t maxunits);
    uint8_t readmem(uint16_t address);
    void writemem(uint16_t address, uint8_t value);
    int32_t clockunits() const;
    void afterload();
    void setsvbk(uint8_t value);
    void setvbk(uint8_t value);
    void beforesave();
    void setdivider(int32_t value);
    void mapbootrom(bool on);
    bool loadbootrom(const std::string& path);

    // Timer, interrupts, serial, joypad, speed.
    void setilines(int32_t levels, int32_t mask);
    void pulseline(int32_t line);
    void advance(int32_t units);
    void timerinvalidate();
    void timermasks();
    void timeralign();
    int32_t dividervalue() const;
    void setjoybit(int player, int bit, bool pressed);
    void updatejoypad();
    void setspeed(bool isdouble);
    void speedswitch();

    // LCD timing.
    void setmode(int mode);
    void updatestatline();
    bool lycmatch(int state) const;
    bool statsources(int state, int mode) const;
    void updateaccess();
    // Brings the access windows up to date after LCD events that left them
    // for later (see accessstale), before an access made among the events.
    void settleaccess()
    {
        if (accessstale)
            updateaccess();
    }
    uint8_t calcspriteduration(int line);
    int spritedots(int line);
    int windowdots(int line) const;
    int32_t linerest() const;
    int32_t framepos() const;
    void restorelcd();

    // Power-on memory.
    static void noisefill(uint8_t* block, int n, int a, int b, int c, int d);

private:
    bool framedone = false;
    bool framestopped = false;  // the last runframe stopped before the frame's end
    int32_t runstartbudget = 0;  // budget handed to the current CPU run
    bool incpuslice = false;     // runcpuslice is running the CPU
    int32_t piecestart = 0;      // clocks a debug window spent before the running piece
    // While the CPU runs through LCD events it may catch up with, the end of
    // its window (vidtime's scale); below any vidtime otherwise.
    int32_t lcdfoldend = INT32_MIN;
    // VRAM reads take the checked path though VRAM is open: it closes at an
    // event the CPU may run through.
    bool vramclosing = false;
    // An LCD event changed which video memory the CPU may access; applied
    // once when a run of events ends, since the CPU makes no access between
    // them (the HBlank transfer, which does, settles them first).
    bool accessstale = false;

    void remap();
    void choosesystemmode();
    void resetcpu();
    void resetlcdposition();
    void resetgbcregisters();
    void resetdivider();
    void postbootvram();
    void fillpoweronram();
    void placepostbootbytes();
    void fillpoweronpalettes();
    void fillcompatibilitypalettes();

    int32_t runcpuslice(int32_t distance);
    int32_t accessoffset() const;
    int32_t rundebug(int32_t startbudget);
    int32_t splitneed(int32_t resumedat) const;
    void account(int32_t units, bool halted);
    void runduevents();
    void checkinterrupts();
    void dispatchinterrupt();
    void stamplog();

    uint8_t ioread(uint16_t address);
    void iowrite(uint16_t address, uint8_t value);
    void oamwrite(int offset, uint8_t value);
    void oamstore(int offset, uint8_t value);
    void markspritelines(int y);
    void palettewrite(uint8_t& indexreg, int base, uint8_t value);
    void logregwrite(uint16_t address, uint8_t oldvalue, uint8_t newvalue, uint8_t index = 0);
    // A video register the renderer reads: the write is logged with its dot
    // and ends the CPU's slice so the line is drawn with it in place.
    void writelogged(uint16_t address, uint8_t& reg, uint8_t value)
    {
        lcdsync();
        logregwrite(address, reg, value);
        reg = value;
        cpu.breakout = true;
    }
    void writeboot(uint8_t value);
    bool undocopen(uint16_t address) const;

    void findtimerahead();
    void countplainsteps(int32_t at);
    // Units from the time accounted so far to the next step that acts. While
    // the LCD is off a frame ends at the first run's end past its length, so
    // there every step still ends a run: the frame's length depends on it.
    int32_t timerdistance() const { return lcdstate != 1 ? timercd + timerahead : timercd; }
    void timertick();
    void timerevents(int32_t d);
    void timaincrement(bool irqnow);
    int32_t sincetimaoverflow() const;
    void settletima();
    void writetima(uint8_t value);
    void writetma(uint8_t value);
    bool timersignal(int32_t divider, uint8_t tac) const;
    uint8_t divread(uint16_t address) const;
    void serialtick();
    void writeserialcontrol(uint8_t value);
    void writediv();
    void writetac(uint8_t value);

    void lcdevents(int32_t limit);
    int32_t lcdwindow();
    int32_t haltwindow(int32_t lcdstop) const;
    void lcdcatchup();
    // Brings the LCD up to the access the CPU is making, before anything
    // that sees or changes what its short states set.
    void lcdsync()
    {
        if (vidtime < lcdfoldend)
            lcdcatchup();
    }
    // Ends running through events: the CPU run ends with the instruction.
    void lcdunfold()
    {
        if (lcdfoldend == INT32_MIN)
            return;
        lcdcatchup();
        lcdfoldend = INT32_MIN;
        cpu.breakout = true;
    }
    void setlcdc(uint8_t value);
    void setstat(uint8_t value);
    void haltcheck(int32_t line);

    void oamdma(uint8_t value);
    int32_t accesstime(uint16_t address) const;
    int32_t cycletime(int cycle) const;
    void dmaprogress(int32_t now);
    bool dmablocksoam(uint16_t address);
    bool dmabusconflict(uint16_t address, uint8_t& moving);
    void writehdma5(uint8_t value);
    void hdmablock();

    // The DMG's OAM corruption during the OAM scan.
    enum class toambug { write, read, readinc };
    void oambugaccess(uint16_t address, bool write);
    int rmwcycles(uint8_t op, bool write) const;
    void oambugidu(uint16_t value);
    void oambugdispatch(uint16_t sp);
    void oambugat(int32_t at, toambug kind);
    void oambugafter(int32_t units, toambug kind);
    int oamscanrow(int32_t units) const;
    void oamcorrupt(int row, toambug kind);

    static uint8_t ioreader(void* obj, uint16_t address);
    static uint8_t vramreader(void* obj, uint16_t address);
    static uint8_t bootreader(void* obj, uint16_t address);
    static uint8_t busread(void* obj, uint16_t address);
    static void buswrite(void* obj, uint16_t address, uint8_t value);
    static void busstop(void* obj);
    static void busundefined(void* obj);
    static void busidu(void* obj, uint16_t value);
};
