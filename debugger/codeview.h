#pragma once
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "debugger/opcodes.h"

class tcart;
class tcartmbcbase;
class tdebuggercore;

// What the debugger's views show: memory through banks of their own choice
// (not only the mapped ones) laid out once for the whole address space as
// code, data and text lines, so every address belongs to one line.
class tcodeview {
public:
    enum tlinekind : uint8_t { kindcode, kinddata, kindtext };
    struct tline {
        uint16_t addr = 0;
        uint8_t length = 0;
        tlinekind kind = kindcode;
    };
    // Shown banks: ROM at 0x0000-0x3FFF, ROM at 0x4000-0x7FFF, VRAM,
    // cartridge RAM, WRAM at 0xD000-0xDFFF.
    struct tbanks {
        int32_t rom0 = 0, rom = 1, vram = 0, sram = 0, wram = 1;
    };

    explicit tcodeview(tdebuggercore& core);

    void buildtables(bool lowercase, bool hexlower, bool rgbds = false);
    // Shown banks := the banks the machine has mapped now.
    void followmachine();
    // Shows `bank` in the area of `address` (bank ":" address navigation).
    void showbank(uint16_t address, int32_t bank);
    int32_t shownbank(uint16_t address) const;

    uint8_t read(uint16_t address);
    // The cartridge as a mapper; null when no cartridge is in.
    tcartmbcbase* mapper();
    std::string addresslabel(uint16_t address) const;

    void buildlines();
    int32_t lineof(uint16_t address) const { return lineindex.empty() ? 0 : lineindex[address]; }
    const std::vector<tline>& lines() const { return linelist; }
    // Makes a line start at `address` (navigation into an instruction).
    void sync(uint16_t address);
    // buildlines and sync in one layout.
    void buildlinesat(uint16_t address);

    // The text of one line as on screen; without comments for listings.
    // Labels of the symbol file are shown as operands.
    std::string linetext(int32_t line, bool comments = true);
    // Sets `key` to what the text after a line's address label (of
    // `labelsize` characters, which the padding counts) is made from when
    // that is the line's bytes alone; false for lines whose text depends on
    // where they are (relative jumps, the header's and I/O registers' data
    // lines).
    bool contentkey(int32_t line, size_t labelsize, std::string& key);
    // The machine cycles of a code line (branches not taken), 0 for data.
    int cycles(int32_t line);
    // The header's check byte (0x14D) as the shown bytes make it, and the
    // sum of the whole ROM image (0x14E-0x14F), false without one.
    uint8_t headercheck();
    bool globalcheck(uint16_t& sum);
    // The label line shown above a line, empty when none.
    std::string labelof(int32_t line) const;
    // A whole instruction's text at an address, as the assembler takes it.
    std::string instructiontext(uint16_t address);
    // The memory a code line refers to: a jump's target (jump true) or the
    // address of a data operand; false when it has none.
    bool memoryoperand(int32_t line, uint16_t& address, bool& jump);
    // That operand as the status line shows it: "0150" for a jump,
    // "(c000)=3f" for data, empty for none.
    std::string operandstatus(int32_t line);

    topcodetables tables;
    tbanks banks;
    bool forcecode = false;
    int32_t syncaddr = -1;

private:
    tdebuggercore& core;
    std::vector<tline> linelist;
    std::vector<int32_t> lineindex;
    uint16_t position = 0;
    tcartmbcbase* layoutmbc = nullptr;  // the cartridge's mapper while buildlines runs
    // The last cartridge read through, its class and what it is as a mapper.
    const tcart* castcart = nullptr;
    const std::type_info* casttype = nullptr;
    tcartmbcbase* castmapper = nullptr;


    // The layout reads an opcode a line: where memory lies in a straight
    // run (ROM read straight from the image, VRAM, WRAM) it is read from
    // there; `span` holds `spancount` bytes from `spanstart` on.
    const uint8_t* span = nullptr;
    uint32_t spanstart = 0;
    uint32_t spancount = 0;

    const uint8_t* directbytes(tcartmbcbase* mbc, uint16_t address, uint32_t& count);
    uint8_t layoutbyte(uint16_t address);

    uint8_t readthrough(tcartmbcbase* mbc, uint16_t address);

    size_t linecount = 0;  // of linelist while the layout is made

    void layout();
    void add(uint16_t addr, uint32_t length, tlinekind kind);
    void code(uint32_t end);
    void data(uint32_t end, uint32_t width, tlinekind kind);
    std::string operandtext(uint16_t value, bool address);
    std::string instructioncolumn(const tline& line);
    std::string headercomment(uint16_t address);
};

// Pads `text` with blanks to `width` characters.
void padto(std::string& text, size_t width);
