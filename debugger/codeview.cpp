/*
 * Presents the Game Boy address space as numbered lines of disassembly and data, read through
 * banks the viewer picks per area rather than only those the machine has mapped. followmachine or
 * showbank set those banks; read, readthrough and directbytes fetch bytes through them, and
 * layoutbyte caches a direct run so the layout need not ask the mapper for every byte. buildlines
 * runs layout over fixed code and data areas, filling linelist and lineindex, which maps every
 * address to the line holding it; sync and buildlinesat rebuild so that a line starts at a chosen
 * address. linetext, contentkey, cycles and memoryoperand then turn a line number into text, a
 * search key, a cycle count or the address its operand names.
 */
#include "debugger/codeview.h"

#include <numeric>
#include <typeinfo>

#include "cart/cartmbcbank0.h"
#include "cart/cartmbcbase.h"
#include "cart/romheader.h"
#include "cart/romload.h"
#include "core/gb.h"
#include "debugger/debuggercore.h"

namespace {

constexpr char hexdigits[] = "0123456789ABCDEF";

}  // namespace

// Pads with spaces up to width; text already that long is left as it is, so an over-long column
// pushes the next one right rather than being cut.
void padto(std::string& text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
}

// The opcode tables are built here so line text can be made before any option call; both case
// flags start off.
tcodeview::tcodeview(tdebuggercore& core) : core(core)
{
    buildtables(false, false);
}

void tcodeview::buildtables(bool lowercase, bool hexlower, bool rgbds)
{
    buildoptables(tables, lowercase, hexlower, rgbds);
}

// Copies the banks the machine has mapped now into the shown banks; rom0 is 0 unless the cartridge
// is a tcartmbcbank0, and without a mapper the switched ROM area shows bank 1 and SRAM bank 0.
void tcodeview::followmachine()
{
    tgb& gb = *core.gb;
    tcartmbcbase* mbc = mapper();
    auto* bank0 = dynamic_cast<tcartmbcbank0*>(gb.cart.get());
    banks.rom0 = bank0 ? bank0->rombank0 : 0;
    banks.rom = mbc ? mbc->rombank : 1;
    banks.sram = mbc ? mbc->rambank : 0;
    banks.vram = gb.VBK & 1;
    // The WRAM bank is the distance of the banked pointer from the start of WRAM in 4 KiB units: a
    // pointer 0x3000 past wram gives bank 3.
    banks.wram = static_cast<int32_t>((gb.wrambankptr - gb.wram) / 4096);
}

// Chooses the bank shown for the area holding address; C000-CFFF, echo and everything from E000
// up, or ROM and SRAM without a mapper, leave the banks unchanged. Banks are masked to each area's
// range, and a WRAM bank that masks to 0 becomes 1: bank 8 shows as 1.
void tcodeview::showbank(uint16_t address, int32_t bank)
{
    tcart* cart = core.gb->cart.get();
    const bool mbc = mapper() != nullptr;
    if (address < 0x4000 && dynamic_cast<tcartmbcbank0*>(cart))
        banks.rom0 = bank & 0xFFF;
    else if (address >= 0x4000 && address < 0x8000 && mbc)
        banks.rom = bank & 0xFFF;
    else if (address >= 0x8000 && address < 0xA000)
        banks.vram = bank & 1;
    else if (address >= 0xA000 && address < 0xC000 && mbc)
        banks.sram = bank & 0xFF;
    else if (address >= 0xD000 && address < 0xE000)
        banks.wram = (bank & 7) ? bank & 7 : 1;
}

// F000-FDFF report the WRAM bank as D000-DDFF do; C000-CFFF, E000-EFFF and everything from FE00
// report 0.
int32_t tcodeview::shownbank(uint16_t address) const
{
    if (address < 0x4000)
        return banks.rom0;
    if (address < 0x8000)
        return banks.rom;
    if (address < 0xA000)
        return banks.vram;
    if (address < 0xC000)
        return banks.sram;
    if ((address >= 0xD000 && address < 0xE000) || (address >= 0xF000 && address < 0xFE00))
        return banks.wram;
    return 0;
}

tcartmbcbase* tcodeview::mapper()
{
    // Asked for every byte a line's text or a search reads: the cast is
    // made again only when the cartridge, or its class, is another.
    tcart* cart = core.gb->cart.get();
    const std::type_info* type = cart ? &typeid(*cart) : nullptr;
    if (cart != castcart || type != casttype) {
        castcart = cart;
        casttype = type;
        castmapper = dynamic_cast<tcartmbcbase*>(cart);
    }
    return castmapper;
}

uint8_t tcodeview::read(uint16_t address)
{
    return readthrough(mapper(), address);
}

// Reads one byte through the shown banks. A rom0 of 0 means the machine's own view, read through
// readmem; without a mapper ROM and SRAM are read from the cartridge by address alone, ignoring
// banks. VRAM reads 0xFF while vraminacc is set.
uint8_t tcodeview::readthrough(tcartmbcbase* mbc, uint16_t address)
{
    tgb& gb = *core.gb;
    if (address < 0x4000) {
        if (banks.rom0 != 0)
            return mbc ? mbc->peekrom(banks.rom0, address) : gb.cart->readrom(address);
        return gb.readmem(address);
    }
    if (address < 0x8000)
        return mbc ? mbc->peekrom(banks.rom, address) : gb.cart->readrom(address);
    if (address < 0xA000)
        return gb.vraminacc ? 0xFF : gb.vram[banks.vram * 0x2000 + (address & 0x1FFF)];
    if (address < 0xC000)
        return mbc ? mbc->peekram(banks.sram, address) : gb.cart->readram(address);
    if (address >= 0xD000 && address < 0xE000)
        return gb.wram[banks.wram * 0x1000 + (address & 0xFFF)];
    return gb.readmem(address);
}

// Gives a pointer to a run of bytes starting at address, with count set to how many follow
// contiguously, or null when the caller must read byte by byte through readthrough; with no mapper
// in the ROM or SRAM areas count is not set at all.
const uint8_t* tcodeview::directbytes(tcartmbcbase* mbc, uint16_t address, uint32_t& count)
{
    // The same choices as readthrough's, area by area.
    tgb& gb = *core.gb;
    auto pagebytes = [&]() -> const uint8_t* {
        // Pages are 4 KiB: address 0x1234 uses page 1 and a run of 0x1000 - 0x234 = 0xDCC bytes to
        // the page's end.
        const tpage& page = gb.pages[address >> 12];
        count = 0x1000 - (address & 0xFFF);
        return page.data ? page.data + (address & 0xFFF) : nullptr;
    };
    if (address < 0x4000) {
        if (banks.rom0 == 0)
            return pagebytes();
        return mbc ? mbc->peekromspan(banks.rom0, address, count) : nullptr;
    }
    if (address < 0x8000)
        return mbc ? mbc->peekromspan(banks.rom, address, count) : nullptr;
    if (address < 0xA000) {
        // The run ends at the end of the 8 KiB VRAM bank; there is no pointer while vraminacc is
        // set, matching readthrough's 0xFF.
        count = 0x2000 - (address & 0x1FFF);
        return gb.vraminacc ? nullptr : gb.vram + banks.vram * 0x2000 + (address & 0x1FFF);
    }
    if (address < 0xC000)
        return mbc ? mbc->peekramspan(banks.sram, address, count) : nullptr;
    if (address >= 0xD000 && address < 0xE000) {
        count = 0x1000 - (address & 0xFFF);
        return gb.wram + banks.wram * 0x1000 + (address & 0xFFF);
    }
    return pagebytes();
}

inline uint8_t tcodeview::layoutbyte(uint16_t address)
{
    // A hit when address lies inside the cached run: with spanstart 0x4000 and spancount 0x4000,
    // address 0x4010 gives offset 0x10.
    const uint32_t offset = static_cast<uint32_t>(address - spanstart);
    if (offset < spancount)  // an address below the span wraps past it
        return span[offset];
    // On a miss the run restarts at this address; a null run keeps spancount at 0, so the next
    // byte misses again and retries directbytes before falling back to readthrough.
    spanstart = address;
    spancount = 0;
    span = directbytes(layoutmbc, address, spancount);
    if (!span) {
        spancount = 0;
        return readthrough(layoutmbc, address);
    }
    return span[0];
}

// Builds a four-character area-and-bank tag, a colon and four hex digits: ROM bank 1 at 0x4000
// gives "ROM1:4000", bank 0x1F gives "RO1F:4000"; from FE00 up the area name stands whole, as in
// "HRAM:FF80".
std::string tcodeview::addresslabel(uint16_t address) const
{
    const char* area = address < 0x8000   ? "ROM "
                       : address < 0xA000 ? "VRAM"
                       : address < 0xC000 ? "SRAM"
                       : address < 0xE000 ? "WRAM"
                       : address < 0xFE00 ? "ECHO"
                       : address < 0xFEA0 ? "OAM "
                       : (address >= 0xFF00 && address < 0xFF80) || address == 0xFFFF ? "I/O "
                       : address >= 0xFF80 ? "HRAM"
                                           : "----";
    // Made by hand: a search makes one for every line of the address space.
    char label[16];
    size_t size = 0;
    if (address < 0xFE00) {
        // C000-CFFF shows bank 0; the other areas below FE00 take their shown bank, which is 0 for
        // E000-EFFF.
        uint32_t bank = static_cast<uint32_t>(address < 0xC000 || address >= 0xD000 ? shownbank(address) : 0);
        char digits[8];
        size_t count = 0;
        // Digits come out least significant first and are copied back in reverse below; the
        // do/while makes bank 0 a single "0".
        do {
            digits[count++] = hexdigits[bank & 15];
            bank >>= 4;
        } while (bank);
        // The bank's digits take the place of the area's last letters.
        for (size_t i = 0; i + count < 4; i++)
            label[size++] = area[i];
        while (count)
            label[size++] = digits[--count];
    } else {
        for (size_t i = 0; i < 4; i++)
            label[size++] = area[i];
    }
    label[size++] = ':';
    for (int shift = 12; shift >= 0; shift -= 4)
        label[size++] = hexdigits[(address >> shift) & 15];
    return std::string(label, size);
}

// --- layout -------------------------------------------------------------------

inline void tcodeview::add(uint16_t addr, uint32_t length, tlinekind kind)
{
    // The list has room for the most lines there can be (buildlines).
    const int32_t number = static_cast<int32_t>(linecount++);
    // Lines are at most 64 bytes long as layout makes them, so the length fits the byte field.
    linelist[static_cast<size_t>(number)] = {addr, static_cast<uint8_t>(length), kind};
    int32_t* index = lineindex.data();  // 65536 entries
    // Every byte of the line maps back to its number; the mask keeps the index inside the 65536
    // entries.
    for (uint32_t i = 0; i < length; i++)
        index[(addr + i) & 0xFFFF] = number;
}

// Lays out instructions from position up to end, each as long as its opcode's table length.
void tcodeview::code(uint32_t end)
{
    // A pending sync address inside this area is laid out to first, so an instruction boundary
    // falls exactly on it; syncaddr is cleared before the inner call, which therefore does not
    // recurse again.
    if (syncaddr > static_cast<int32_t>(position) && syncaddr < static_cast<int32_t>(end)) {
        uint32_t sync = static_cast<uint32_t>(syncaddr);
        syncaddr = -1;
        code(sync);
    }
    // Stops once position has wrapped back to 0 after the first line, so the 64 KiB space is laid
    // out only once.
    while (position < end && !(position == 0 && linecount != 0)) {
        uint32_t length = tables.oplength[layoutbyte(position)];
        // An instruction that would cross end becomes a data line of the bytes left: at 0x3F with
        // end 0x40 and a 3-byte opcode, a 1-byte data line, so the next area still starts on its
        // boundary.
        if (position + length > end) {
            add(position, end - position, kinddata);
            position = static_cast<uint16_t>(end);
            break;
        }
        add(position, length, kindcode);
        position = static_cast<uint16_t>(position + length);
        // After the byte at 0xFFFF the 16-bit position wraps to 0, which ends the layout.
        if (position == 0)
            break;
    }
}

// Splits position..end into lines of width bytes, the last one shorter: 0x104 to 0x134 at width 16
// gives three lines. A sync address has no effect here.
void tcodeview::data(uint32_t end, uint32_t width, tlinekind kind)
{
    while (position < end && !(position == 0 && linecount != 0)) {
        uint32_t length = std::min(width, end - position);
        add(position, length, kind);
        position = static_cast<uint16_t>(position + length);
    }
}

void tcodeview::buildlines()
{
    // Looked up once for the whole layout: every byte of it is read.
    layoutmbc = mapper();
    // Drops the cached run, whose bytes may come from banks that have since changed.
    spancount = 0;
    // Made on the first layout: many views (a trace's, a console's) never
    // lay out at all. An address space of one-byte lines is the most.
    lineindex.resize(65536);
    linelist.resize(65536);
    linecount = 0;
    layout();
    // Shrunk to the lines made, so linelist.size() is the line count; lineindex keeps all 65536
    // entries.
    linelist.resize(linecount);
}

void tcodeview::layout()
{
    position = 0;
    // Lines start at 0x40, 0x48, 0x50, 0x58 and 0x60, so code at each of these addresses
    // disassembles from its first byte.
    for (uint32_t end : {0x40u, 0x48u, 0x50u, 0x58u, 0x60u})
        code(end);
    // forcecode lays out everything after 0x60 as instructions, header and I/O included.
    if (forcecode) {
        code(0x10000);
        return;
    }
    // Otherwise: code to 0x100, the four bytes at 0x100 as code, 0x104-0x133 in 16-byte data
    // lines, 0x134-0x142 as one text line, and each header field to 0x14F on its own data line,
    // 0x144 and 0x14E two bytes each.
    code(0x100);
    code(0x104);
    data(0x134, 16, kinddata);
    data(0x143, 64, kindtext);
    for (uint32_t end : {0x144u, 0x146u, 0x147u, 0x148u, 0x149u, 0x14Au, 0x14Bu, 0x14Cu, 0x14Du, 0x14Eu, 0x150u})
        data(end, 16, kinddata);
    // 0x150-0x3FFF and 0x4000-0x7FFF are separate code areas, so no instruction runs from the
    // fixed ROM area into the switched one.
    code(0x4000);
    code(0x8000);
    // VRAM is shown as data; A000-FDFF (SRAM, WRAM and echo) as code.
    data(0xA000, 16, kinddata);
    code(0xFE00);
    // From FE00 to FF7F, data lines split at these ends so each listed register address starts a
    // line.
    for (uint32_t end : {0xFF00u, 0xFF01u, 0xFF09u, 0xFF0Fu, 0xFF10u, 0xFF28u, 0xFF30u, 0xFF40u, 0xFF41u, 0xFF58u,
                         0xFF68u, 0xFF69u, 0xFF6Du, 0xFF70u, 0xFF71u, 0xFF80u})
        data(end, 16, kinddata);
    // FF80-FFFE as code and the last byte, FFFF, as a one-byte data line.
    code(0xFFFF);
    data(0x10000, 16, kinddata);
}

void tcodeview::sync(uint16_t address)
{
    // Rebuilds only when no line starts at address, aiming the new layout to start one there; the
    // empty check comes first so lineindex is only consulted after a layout.
    if (linelist.empty() || linelist[lineindex[address]].addr != address) {
        syncaddr = address;
        buildlines();
    }
}

void tcodeview::buildlinesat(uint16_t address)
{
    // A line that starts at the address already starts there when it is
    // asked for; one an area of data lines splits is not asked for again.
    syncaddr = address;
    buildlines();
    // Cleared so an address the layout did not consume does not steer later rebuilds.
    syncaddr = -1;
}

// --- line text ----------------------------------------------------------------

std::string tcodeview::operandtext(uint16_t value, bool address)
{
    // Only addresses are looked up as symbols, in the bank shown for their area; other values and
    // unnamed addresses become hex with the table's hex mark.
    if (address) {
        if (const tsymbols::tsymbol* symbol = core.symbols.at(shownbank(value), value))
            return symbol->name;
    }
    return tables.hexmark + tables.hexword(value);
}

std::string tcodeview::instructioncolumn(const tline& line)
{
    const uint16_t a = line.addr;
    std::string text;
    // Data lines are "db" padded to five columns, then the raw characters in quotes for text lines
    // or comma-separated hex bytes otherwise.
    if (line.kind != kindcode) {
        text = "db";
        padto(text, 5);
        if (line.kind == kindtext) {
            text += '"';
            for (int i = 0; i < line.length; i++)
                text += static_cast<char>(read(static_cast<uint16_t>(a + i)));
            return text + '"';
        }
        for (int i = 0; i < line.length; i++)
            text += (i ? "," : "") + tables.hexbyte[read(static_cast<uint16_t>(a + i))];
        return text;
    }
    const uint8_t op = read(a);
    // A CB-prefixed instruction is named whole by its second byte.
    if (op == 0xCB)
        return tables.cbnames[read(static_cast<uint16_t>(a + 1))];
    if (line.length == 3) {
        // The 16-bit operand is little-endian: bytes 34 12 give 0x1234, which is then looked up as
        // a symbol like any address.
        uint16_t operand = static_cast<uint16_t>(read(static_cast<uint16_t>(a + 1)) |
                                                 read(static_cast<uint16_t>(a + 2)) << 8);
        return tables.opprefix[op] + operandtext(operand, true) + tables.opsuffix[op];
    }
    if (line.length == 2) {
        uint8_t operand = read(static_cast<uint16_t>(a + 1));
        if (tables.opbranch[op] == 1) {
            // The target counts from the end of the 2-byte instruction: at 0x150 an offset byte of
            // 0xFE (-2) gives 0x150 itself.
            uint16_t target = static_cast<uint16_t>(a + 2 + static_cast<int8_t>(operand));
            return tables.opprefix[op] + operandtext(target, true) + tables.opsuffix[op];
        }
        if (tables.rgbds && (op == 0xE8 || op == 0xF8) && operand >= 0x80) {
            // rgbasm takes the SP offset signed: "sp-$02", not "sp+$FE".
            std::string prefix = tables.opprefix[op];
            if (prefix.back() == '+')
                prefix.pop_back();
            // Negating the byte gives the magnitude: 0xFE becomes 0x02.
            return prefix + "-" + tables.hexmark + tables.hexbyte[static_cast<uint8_t>(-operand)] + tables.opsuffix[op];
        }
        return tables.opprefix[op] + tables.hexmark + tables.hexbyte[operand] + tables.opsuffix[op];
    }
    // One-byte opcodes print their prefix alone; those named "-" are reported as undefined.
    if (std::string(opcodenames[op]) == "-")
        return "undefined opcode";
    return tables.opprefix[op];
}

// Header checksum over 0x134-0x14C: subtracting each of the 25 bytes plus one from 0 equals 0xE7
// minus their sum modulo 256, as 0xE7 is -25 there; all-zero bytes give 0xE7.
uint8_t tcodeview::headercheck()
{
    int sum = 0;
    for (uint16_t i = 0x134; i <= 0x14C; i++)
        sum += read(i);
    return static_cast<uint8_t>((0xE7 - sum) & 0xFF);
}

bool tcodeview::globalcheck(uint16_t& sum)
{
    // Only a mapper gives the whole ROM image to sum; without one the global check comment stays
    // empty.
    tcartmbcbase* mbc = mapper();
    if (!mbc)
        return false;
    sum = romchecksum(mbc->romimage());
    return true;
}

std::string tcodeview::headercomment(uint16_t a)
{
    const uint8_t v = read(a);
    switch (a) {
    case 0x143:
        // Bits 7 and 6 decide: 0x80 set with 0x40 clear is DMG+GBC, both set GBC exclusive, any
        // other value the classic model.
        switch (v & 0xC0) {
        case 0x80: return "DMG+GBC";
        case 0xC0: return "GBC exclusive";
        default: return "DMG - classic gameboy";
        }
    case 0x144: return "new license";
    case 0x146: return std::string("SGB flag: ") + (v == 0 ? "not SGB capable" : v == 3 ? "SGB capable" : "unknown value");
    case 0x147: return "cart type: " + carttypename(v);
    // The size byte gives a count of 16 KiB banks; an unknown code (a negative count) passes -1 to
    // sizetext.
    case 0x148: return "rom size: " + sizetext(romsizebanks(v) < 0 ? -1 : int64_t(romsizebanks(v)) * 16384);
    case 0x149: return "ram size: " + sizetext(ramsizebytes(v));
    case 0x14A: return std::string("destination code: ") + (v == 0 ? "Japanese" : v == 1 ? "non-Japanese" : "unknown value");
    case 0x14B: return std::string("old license: ") + (v == 0x33 ? "SGB capable" : "not SGB capable");
    case 0x14C: return "mask ROM version number";
    case 0x14D: {
        const uint8_t expected = headercheck();
        return "header check (" + (v == expected ? std::string("OK") : tables.hexbyte[expected]) + ")";
    }
    case 0x14E: {
        uint16_t sum = 0;
        if (!globalcheck(sum))
            return {};
        // The stored global sum is big-endian, high byte at 0x14E; a match shows "okay", otherwise
        // the sum computed over the image.
        uint16_t stored = static_cast<uint16_t>(read(0x14E) << 8 | read(0x14F));
        return "global check (" + (stored == sum ? std::string("okay") : tables.hexword(sum)) + ")";
    }
    default: return {};
    }
}

std::string tcodeview::linetext(int32_t number, bool comments)
{
    const tline& line = linelist.at(static_cast<size_t>(number));
    // Columns: the address label, up to four hex bytes with "+" when the line has more, the
    // instruction from column 27, an optional comment from 40 and, for code, the cycle count from
    // 56.
    std::string text = addresslabel(line.addr);
    for (int i = 0; i < std::min<int>(line.length, 4); i++)
        text += " " + tables.hexbyte[read(static_cast<uint16_t>(line.addr + i))];
    if (line.length > 4)
        text += "+";
    padto(text, 27);
    text += instructioncolumn(line);
    if (!comments)
        return text;

    std::string comment;
    const uint8_t op = read(line.addr);
    // For ldh with an immediate port, a port below 0x80 is named as an I/O register and 0xFF as
    // the interrupt enable, unless a symbol at FF00 plus the port names it.
    if (line.kind == kindcode && (op == 0xE0 || op == 0xF0) && line.length == 2) {
        uint8_t port = read(static_cast<uint16_t>(line.addr + 1));
        comment = port < 0x80 ? ioregname(port) : port == 0xFF ? "int enable" : "";
        // A high-RAM variable is known by its name from the symbol file.
        if (const tsymbols::tsymbol* symbol = core.symbols.at(0, static_cast<uint16_t>(0xFF00 | port)))
            comment = symbol->name;
    } else if (line.kind != kindcode && line.addr >= 0xFF00 && line.addr <= 0xFF7E) {
        comment = ioregname(line.addr - 0xFF00);
    } else if (line.kind != kindcode && line.addr >= 0x143 && line.addr <= 0x14E) {
        // Header data lines start from 0x143 to 0x14E; the two-byte line at 0x14E carries the
        // global check.
        comment = headercomment(line.addr);
    }
    if (!comment.empty()) {
        padto(text, 40);
        text += " ;" + comment;
    }
    if (line.kind == kindcode) {
        padto(text, 56);
        text += " ;" + std::to_string(cycles(number));
    }
    return text;
}

// Makes a key from the line's kind, length, label size and bytes; lines whose text depends on
// their address (relative branches, header fields, I/O registers) return false with key untouched.
bool tcodeview::contentkey(int32_t number, size_t labelsize, std::string& key)
{
    // A search asks this of every line: the bytes are read straight from
    // memory where they lie in a run.
    const tline& line = linelist.at(static_cast<size_t>(number));
    tcartmbcbase* mbc = mapper();
    uint32_t direct = 0;
    const uint8_t* bytes = directbytes(mbc, line.addr, direct);
    auto byte = [&](uint32_t i) {
        // Bytes beyond the direct run, or all of them when there is none, are read one by one
        // through the shown banks.
        return bytes && i < direct ? bytes[i] : readthrough(mbc, static_cast<uint16_t>(line.addr + i));
    };
    const uint8_t op = byte(0);
    const bool placed = line.kind == kindcode
                            ? line.length == 2 && tables.opbranch[op] == 1
                            : (line.addr >= 0x143 && line.addr <= 0x14E) || (line.addr >= 0xFF00 && line.addr <= 0xFF7E);
    if (placed)
        return false;
    // Three fixed chars, then the bytes: a one-byte line gives a four-char key.
    key.resize(3 + size_t(line.length));
    key[0] = static_cast<char>(line.kind);
    key[1] = static_cast<char>(line.length);
    key[2] = static_cast<char>(labelsize);
    for (uint32_t i = 0; i < line.length; i++)
        key[3 + i] = static_cast<char>(byte(i));
    return true;
}

// The cycle count comes from the opcode table, or for CB instructions from the second byte; data
// lines count 0.
int tcodeview::cycles(int32_t number)
{
    const tline& line = linelist.at(static_cast<size_t>(number));
    if (line.kind != kindcode)
        return 0;
    const uint8_t op = read(line.addr);
    return op == 0xCB ? cbcycles(read(static_cast<uint16_t>(line.addr + 1))) : opcycles[op];
}

std::string tcodeview::labelof(int32_t number) const
{
    const tline& line = linelist.at(static_cast<size_t>(number));
    const tsymbols::tsymbol* symbol = core.symbols.at(shownbank(line.addr), line.addr);
    return symbol ? symbol->name + ":" : std::string();
}

std::string tcodeview::instructiontext(uint16_t address)
{
    // Decodes one instruction at any address regardless of the layout, its length taken from the
    // opcode table.
    tline line{address, tables.oplength[read(address)], kindcode};
    return instructioncolumn(line);
}

// Finds the address a code line's operand names, with jump set when it is a branch target rather
// than memory accessed; data lines return false.
bool tcodeview::memoryoperand(int32_t number, uint16_t& address, bool& jump)
{
    const tline& line = linelist.at(static_cast<size_t>(number));
    if (line.kind != kindcode)
        return false;
    const uint16_t a = line.addr;
    const uint8_t op = read(a);
    jump = true;
    if (line.length == 3) {
        address = static_cast<uint16_t>(read(static_cast<uint16_t>(a + 1)) | read(static_cast<uint16_t>(a + 2)) << 8);
        // Three-byte operands are always an address here; jump is set only for branch opcodes, so
        // a load from nn reports memory.
        jump = tables.opbranch[op] == 1;
        return true;
    }
    if (line.length == 2 && tables.opbranch[op] == 1 && op != 0xCB) {
        address = static_cast<uint16_t>(a + 2 + static_cast<int8_t>(read(static_cast<uint16_t>(a + 1))));
        return true;
    }
    if (tables.opbranch[op] == 2) {  // RST
        // RST targets are bits 3-5 of the opcode: 0xFF gives 0x38.
        address = op & 0x38;
        return true;
    }
    jump = false;
    if (op == 0xE0 || op == 0xF0 || op == 0xE2 || op == 0xF2) {  // rgbasm's "ldh [$44]" hides the $FF00
        // Opcodes with bit 1 set (E2, F2) address FF00 plus the C register, 0 without a machine;
        // E0 and F0 use the immediate byte: F0 44 gives 0xFF44.
        address = static_cast<uint16_t>(0xFF00 | (op & 2 ? (core.gb ? core.gb->cpu.C : 0) : read(static_cast<uint16_t>(a + 1))));
        return true;
    }
    // Other operands are taken from the text between the first bracket and the next closing one,
    // evaluated as an expression.
    const std::string text = instructioncolumn(line);
    const size_t open = text.find_first_of("([");
    if (open == std::string::npos)
        return false;
    const size_t close = text.find_first_of(")]", open);
    int64_t value = 0;
    try {
        value = core.evaluatenumber(text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    } catch (const std::exception&) {
        value = 0;  // not a number: the operand counts as 0
    }
    address = static_cast<uint16_t>(value);
    return true;
}

std::string tcodeview::operandstatus(int32_t number)
{
    uint16_t address = 0;
    bool jump = false;
    if (!memoryoperand(number, address, jump))
        return {};
    // Branch targets show as the address alone, memory operands as "(address)=byte" with the byte
    // read through the shown banks.
    if (jump)
        return tables.hexword(address);
    return "(" + tables.hexword(address) + ")=" + tables.hexbyte[read(address)];
}
