#pragma once
#include <cstdint>
#include <string>
#include <vector>

class tdebuggercore;
class tcodeview;

// Instructions separated by ";" or line ends, as the disassembler writes
// them in either style or as rgbasm takes them: "[ ]" or "( )" around a
// memory operand, ldh, [hl+]/[hli]/[hl-]/[hld], "add a,b" or "add b",
// blanks anywhere, operands that are expressions of numbers and labels.
// "@x" or "name:" defines a label for the other instructions, "@" alone is
// the instruction's own address; relative jumps take their target.
// Returns the bytes, or none with `error` set.
std::vector<uint8_t> assemble(const std::string& text, uint16_t start, const tdebuggercore& core,
                              std::string& error);
// Hexadecimal byte pairs (blanks ignored) and "quoted text".
std::vector<uint8_t> parsedata(const std::string& text, std::string& error);

// Patching memory as the views show it: writes land in the chosen banks'
// storage, ROM included, bypassing the cartridge's mapper.
class tmemoryeditor {
public:
    tmemoryeditor(tdebuggercore& core, tcodeview& view) : core(core), view(view) {}

    // Counts (insertsize, copied bytes, dump and listing sizes) reach at
    // most the whole address space; larger ones throw std::runtime_error.
    static constexpr uint64_t maxcount = 0x10000;
    static void checkcount(uint64_t count);

    void pokebyte(uint16_t address, uint8_t value);
    void poke(uint16_t address, const std::vector<uint8_t>& bytes);
    // Shifts insertsize bytes from `address` up (insert) or down (erase),
    // filling the freed byte with erasevalue.
    void insert(uint16_t address);
    void erase(uint16_t address);
    // Nothing when last < first.
    void fill(uint16_t first, uint16_t last);
    // The bytes as hex digit pairs without separators.
    std::string copytext(uint16_t address, uint32_t count);
    void fixchecksums();
    // The whole ROM image, a memory dump, a listing: written to a temporary
    // file and renamed, so a failure leaves the old file as it was; throws
    // std::runtime_error("cannot write PATH: REASON").
    void saverom(const std::string& path);
    void savedump(const std::string& path, uint16_t start, uint32_t size);
    void saveasm(const std::string& path, uint16_t start, uint32_t size);
    // The first line after `fromline` whose text contains `text` (any case),
    // wrapping round; -1 when only the start line or none has it.
    int32_t search(const std::string& text, int32_t fromline);

    bool romchanged = false;
    uint32_t insertsize = 0;
    uint8_t erasevalue = 0xFF;

private:
    tdebuggercore& core;
    tcodeview& view;
};
