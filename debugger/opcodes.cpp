#include "debugger/opcodes.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>

// clang-format off
const char* const opcodenames[512] = {
    "NOP", "LD BC,nnnn", "LD (BC),A", "INC BC", "INC B", "DEC B", "LD B,nn", "RLCA",
    "LD (nnnn),SP", "ADD HL,BC", "LD A,(BC)", "DEC BC", "INC C", "DEC C", "LD C,nn", "RRCA",
    "STOP", "LD DE,nnnn", "LD (DE),A", "INC DE", "INC D", "DEC D", "LD D,nn", "RLA",
    "JR nn", "ADD HL,DE", "LD A,(DE)", "DEC DE", "INC E", "DEC E", "LD E,nn", "RRA",
    "JR NZ,nn", "LD HL,nnnn", "LDI (HL),A", "INC HL", "INC H", "DEC H", "LD H,nn", "DAA",
    "JR Z,nn", "ADD HL,HL", "LDI A,(HL)", "DEC HL", "INC L", "DEC L", "LD L,nn", "CPL",
    "JR NC,nn", "LD SP,nnnn", "LDD (HL),A", "INC SP", "INC (HL)", "DEC (HL)", "LD (HL),nn", "SCF",
    "JR C,nn", "ADD HL,SP", "LDD A,(HL)", "DEC SP", "INC A", "DEC A", "LD A,nn", "CCF",
    "LD B,B", "LD B,C", "LD B,D", "LD B,E", "LD B,H", "LD B,L", "LD B,(HL)", "LD B,A",
    "LD C,B", "LD C,C", "LD C,D", "LD C,E", "LD C,H", "LD C,L", "LD C,(HL)", "LD C,A",
    "LD D,B", "LD D,C", "LD D,D", "LD D,E", "LD D,H", "LD D,L", "LD D,(HL)", "LD D,A",
    "LD E,B", "LD E,C", "LD E,D", "LD E,E", "LD E,H", "LD E,L", "LD E,(HL)", "LD E,A",
    "LD H,B", "LD H,C", "LD H,D", "LD H,E", "LD H,H", "LD H,L", "LD H,(HL)", "LD H,A",
    "LD L,B", "LD L,C", "LD L,D", "LD L,E", "LD L,H", "LD L,L", "LD L,(HL)", "LD L,A",
    "LD (HL),B", "LD (HL),C", "LD (HL),D", "LD (HL),E", "LD (HL),H", "LD (HL),L", "HALT", "LD (HL),A",
    "LD A,B", "LD A,C", "LD A,D", "LD A,E", "LD A,H", "LD A,L", "LD A,(HL)", "LD A,A",
    "ADD B", "ADD C", "ADD D", "ADD E", "ADD H", "ADD L", "ADD (HL)", "ADD A",
    "ADC B", "ADC C", "ADC D", "ADC E", "ADC H", "ADC L", "ADC (HL)", "ADC A",
    "SUB B", "SUB C", "SUB D", "SUB E", "SUB H", "SUB L", "SUB (HL)", "SUB A",
    "SBC B", "SBC C", "SBC D", "SBC E", "SBC H", "SBC L", "SBC (HL)", "SBC A",
    "AND B", "AND C", "AND D", "AND E", "AND H", "AND L", "AND (HL)", "AND A",
    "XOR B", "XOR C", "XOR D", "XOR E", "XOR H", "XOR L", "XOR (HL)", "XOR A",
    "OR B", "OR C", "OR D", "OR E", "OR H", "OR L", "OR (HL)", "OR A",
    "CP B", "CP C", "CP D", "CP E", "CP H", "CP L", "CP (HL)", "CP A",
    "RET NZ", "POP BC", "JP NZ nnnn", "JP nnnn", "CALL NZ nnnn", "PUSH BC", "ADD A,nn", "RST 00",
    "RET Z", "RET", "JP Z,nnnn", "-CB", "CALL Z,nnnn", "CALL nnnn", "ADC A,nn", "RST 08",
    "RET NC", "POP DE", "JP NC nnnn", "-", "CALL NC nnnn", "PUSH DE", "SUB A,nn", "RST 10",
    "RET C", "RETI", "JP C,nnnn", "-", "CALL C,nnnn", "-", "SBC A,nn", "RST 18",
    "LD (FF00+nn),A", "POP HL", "LD (FF00+C),A", "-", "-", "PUSH HL", "AND A,nn", "RST 20",
    "ADD SP,nn", "JP HL", "LD (nnnn),A", "-", "-", "-", "XOR A,nn", "RST 28",
    "LD A,(FF00+nn)", "POP AF", "LD A,(FF00+C)", "DI", "-", "PUSH AF", "OR A,nn", "RST 30",
    "LD HL,SP+nn", "LD SP,HL", "LD A,(nnnn)", "EI", "-", "-", "CP A,nn", "RST 38",
#define REGROW(p) p "B", p "C", p "D", p "E", p "H", p "L", p "(HL)", p "A"
#define CBROW(op) REGROW(op " ")
    CBROW("RLC"), CBROW("RRC"), CBROW("RL"), CBROW("RR"), CBROW("SLA"), CBROW("SRA"), CBROW("SWAP"), CBROW("SLR"),
#define BITROW(op, n) REGROW(op " " #n ",")
#define BITROWS(op) BITROW(op, 0), BITROW(op, 1), BITROW(op, 2), BITROW(op, 3), \
                    BITROW(op, 4), BITROW(op, 5), BITROW(op, 6), BITROW(op, 7)
    BITROWS("BIT"), BITROWS("RES"), BITROWS("SET"),
};
#undef REGROW
#undef CBROW
#undef BITROW
#undef BITROWS

const uint8_t opcycles[256] = {
    1, 3, 2, 2, 1, 1, 2, 1, 5, 2, 2, 2, 1, 1, 2, 1,
    1, 3, 2, 2, 1, 1, 2, 1, 3, 2, 2, 2, 1, 1, 2, 1,
    2, 3, 2, 2, 1, 1, 2, 1, 2, 2, 2, 2, 1, 1, 2, 1,
    2, 3, 2, 2, 3, 3, 3, 1, 2, 2, 2, 2, 1, 1, 2, 1,
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
    2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1,
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
    2, 3, 3, 4, 3, 4, 2, 4, 2, 4, 3, 0, 3, 6, 2, 4,
    2, 3, 3, 0, 3, 4, 2, 4, 2, 4, 3, 0, 3, 0, 2, 4,
    3, 3, 2, 0, 0, 4, 2, 4, 4, 1, 4, 0, 0, 0, 2, 4,
    3, 3, 2, 1, 0, 4, 2, 4, 3, 2, 4, 1, 0, 0, 2, 4,
};
// clang-format on

uint8_t cbcycles(uint8_t op)
{
    if ((op & 7) != 6)
        return 2;
    return op >= 0x40 && op < 0x80 ? 3 : 4;
}

namespace {

struct tionames {
    const char* names[128] = {};
    tionames()
    {
        static const char* const sound[] = {"NR10", "NR11", "NR12", "NR13", "NR14", "",     "NR21", "NR22",
                                            "NR23", "NR24", "NR30", "NR31", "NR32", "NR33", "NR34", "",
                                            "NR41", "NR42", "NR43", "NR44", "NR50", "NR51", "NR52"};
        for (auto& name : names)
            name = "";
        const std::pair<int, const char*> fixed[] = {
            {0x00, "joypad"},        {0x01, "serial data"},  {0x02, "serial control"}, {0x04, "divider"},
            {0x05, "timer counter"}, {0x06, "timer modulo"}, {0x07, "timer ctrl"},     {0x0F, "int flag"},
            {0x40, "lcd ctrl"},      {0x41, "lcd stat"},     {0x42, "scroll Y"},       {0x43, "scroll X"},
            {0x44, "LY"},            {0x45, "LYC"},          {0x46, "OAM DMA"},        {0x47, "bg pal"},
            {0x48, "obj pal 0"},     {0x49, "obj pal 1"},    {0x4A, "win Y"},          {0x4B, "win X"},
            {0x4D, "speed switch"},  {0x4F, "vram bank"},    {0x50, "disable bootrom"}, {0x51, "hdma src hi"},
            {0x52, "hdma src low"},  {0x53, "hdma dest hi"}, {0x54, "hdma dest low"},  {0x55, "hdma count"},
            {0x56, "ir port"},       {0x68, "bg pal sel"},   {0x69, "bg pal data"},    {0x6A, "obj pal sel"},
            {0x6B, "obj pal data"},  {0x70, "wram bank"},
        };
        for (const auto& [offset, name] : fixed)
            names[offset] = name;
        for (int i = 0; i < 23; i++)
            names[0x10 + i] = sound[i];
        for (int i = 0x30; i < 0x40; i++)
            names[i] = "wave pattern";
    }
};

const tionames ionames;

std::string lower(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

std::string rgbdstemplate(int index)
{
    std::string name = opcodenames[index];
    if (name[0] == '-')
        return name;
    const std::pair<const char*, const char*> forms[] = {
        {"LDI (HL),A", "LD (HL+),A"}, {"LDI A,(HL)", "LD A,(HL+)"},       {"LDD (HL),A", "LD (HL-),A"},
        {"LDD A,(HL)", "LD A,(HL-)"}, {"LD (FF00+nn),A", "LDH (nn),A"},   {"LD A,(FF00+nn)", "LDH A,(nn)"},
        {"LD (FF00+C),A", "LDH (C),A"}, {"LD A,(FF00+C)", "LDH A,(C)"},
    };
    for (const auto& [classic, rgbds] : forms)
        if (name == classic)
            name = rgbds;
    for (const char* cond : {" NZ ", " NC "})
        if (size_t at = name.find(cond); at != std::string::npos)
            name[at + 3] = ',';
    static const char* const alu[] = {"ADD ", "ADC ", "SUB ", "SBC ", "AND ", "XOR ", "OR ", "CP "};
    for (const char* op : alu)
        if (name.rfind(op, 0) == 0 && name.find(',') == std::string::npos)
            name.insert(std::string(op).size(), "A,");
    if (name.rfind("SLR ", 0) == 0)
        name.replace(0, 3, "SRL");
    if (name.rfind("RST ", 0) == 0)
        name.insert(4, "$");
    for (char& ch : name)
        ch = ch == '(' ? '[' : ch == ')' ? ']' : ch;
    return name;
}

const char* ioregname(int offset) { return offset >= 0 && offset < 128 ? ionames.names[offset] : ""; }

namespace {

void maketables(topcodetables& t, bool lowercase, bool hexlower, bool rgbds);

}  // namespace

void buildoptables(topcodetables& t, bool lowercase, bool hexlower, bool rgbds)
{
    // Every view makes its tables (each console, trace and debugger window):
    // made once per choice of style on each thread, then copied.
    thread_local std::array<std::unique_ptr<topcodetables>, 8> made;
    std::unique_ptr<topcodetables>& tables = made[size_t(lowercase) | size_t(hexlower) << 1 | size_t(rgbds) << 2];
    if (!tables) {
        tables = std::make_unique<topcodetables>();
        maketables(*tables, lowercase, hexlower, rgbds);
    }
    t = *tables;
}

namespace {

void maketables(topcodetables& t, bool lowercase, bool hexlower, bool rgbds)
{
    t.lowercase = lowercase;
    t.rgbds = rgbds;
    t.hexmark = rgbds ? "$" : "";
    for (int op = 0; op < 256; op++) {
        std::string name = rgbds ? rgbdstemplate(op) : opcodenames[op];
        size_t placeholder = name.find("nn");  // the templates' only lower-case letters
        std::string prefix = placeholder == std::string::npos ? name : name.substr(0, placeholder);
        std::string suffix;
        if (placeholder != std::string::npos) {
            size_t end = name.find_first_not_of('n', placeholder);
            suffix = end == std::string::npos ? "" : name.substr(end);
        }
        size_t blank = prefix.find(' ');
        std::string mnemonic = blank == std::string::npos ? prefix : prefix.substr(0, blank);
        std::string rest = blank == std::string::npos ? "" : prefix.substr(blank + 1);
        std::string padded = mnemonic + " ";
        while (padded.size() < 5)
            padded += ' ';
        padded += rest;
        t.opprefix[op] = lowercase ? lower(padded) : padded;
        t.opsuffix[op] = lowercase ? lower(suffix) : suffix;
        const std::string cbname = rgbds ? rgbdstemplate(256 + op) : opcodenames[256 + op];
        t.cbnames[op] = lowercase ? lower(cbname) : cbname;
        t.oplength[op] = name.find("nnnn") != std::string::npos ? 3 : placeholder != std::string::npos ? 2 : 1;
        t.opbranch[op] = padded.rfind("CALL ", 0) == 0 || padded.rfind("JP ", 0) == 0 || padded.rfind("JR ", 0) == 0
                             ? 1
                         : padded.rfind("RST ", 0) == 0 ? 2
                                                        : 0;
        char hex[4];
        std::snprintf(hex, sizeof hex, hexlower ? "%02x" : "%02X", op);
        t.hexbyte[op] = hex;
    }
    t.oplength[0xCB] = 2;
}

}  // namespace
