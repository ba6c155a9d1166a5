// The disassembler against every opcode and the CB page, its line layout
// and comments, and the assembler, which must take back what it prints.
#include <cctype>
#include <tuple>

#include "base/settings.h"
#include "cart/cartmbcbase.h"
#include "cart/romload.h"
#include "debugfixture.h"
#include "debugger/assembler.h"
#include "debugger/codeview.h"

namespace {

// The expected text of every opcode followed by the bytes 34 12 at C000
// (so relative jumps go to C036).
const std::pair<int, const char*> plaintexts[] = {
    {0x00, "NOP  "},
    {0x01, "LD   BC,1234"},
    {0x02, "LD   (BC),A"},
    {0x03, "INC  BC"},
    {0x04, "INC  B"},
    {0x05, "DEC  B"},
    {0x06, "LD   B,34"},
    {0x07, "RLCA "},
    {0x08, "LD   (1234),SP"},
    {0x09, "ADD  HL,BC"},
    {0x0A, "LD   A,(BC)"},
    {0x0B, "DEC  BC"},
    {0x0C, "INC  C"},
    {0x0D, "DEC  C"},
    {0x0E, "LD   C,34"},
    {0x0F, "RRCA "},
    {0x10, "STOP "},
    {0x11, "LD   DE,1234"},
    {0x12, "LD   (DE),A"},
    {0x13, "INC  DE"},
    {0x14, "INC  D"},
    {0x15, "DEC  D"},
    {0x16, "LD   D,34"},
    {0x17, "RLA  "},
    {0x18, "JR   C036"},
    {0x19, "ADD  HL,DE"},
    {0x1A, "LD   A,(DE)"},
    {0x1B, "DEC  DE"},
    {0x1C, "INC  E"},
    {0x1D, "DEC  E"},
    {0x1E, "LD   E,34"},
    {0x1F, "RRA  "},
    {0x20, "JR   NZ,C036"},
    {0x21, "LD   HL,1234"},
    {0x22, "LDI  (HL),A"},
    {0x23, "INC  HL"},
    {0x24, "INC  H"},
    {0x25, "DEC  H"},
    {0x26, "LD   H,34"},
    {0x27, "DAA  "},
    {0x28, "JR   Z,C036"},
    {0x29, "ADD  HL,HL"},
    {0x2A, "LDI  A,(HL)"},
    {0x2B, "DEC  HL"},
    {0x2C, "INC  L"},
    {0x2D, "DEC  L"},
    {0x2E, "LD   L,34"},
    {0x2F, "CPL  "},
    {0x30, "JR   NC,C036"},
    {0x31, "LD   SP,1234"},
    {0x32, "LDD  (HL),A"},
    {0x33, "INC  SP"},
    {0x34, "INC  (HL)"},
    {0x35, "DEC  (HL)"},
    {0x36, "LD   (HL),34"},
    {0x37, "SCF  "},
    {0x38, "JR   C,C036"},
    {0x39, "ADD  HL,SP"},
    {0x3A, "LDD  A,(HL)"},
    {0x3B, "DEC  SP"},
    {0x3C, "INC  A"},
    {0x3D, "DEC  A"},
    {0x3E, "LD   A,34"},
    {0x3F, "CCF  "},
    {0x40, "LD   B,B"},
    {0x41, "LD   B,C"},
    {0x42, "LD   B,D"},
    {0x43, "LD   B,E"},
    {0x44, "LD   B,H"},
    {0x45, "LD   B,L"},
    {0x46, "LD   B,(HL)"},
    {0x47, "LD   B,A"},
    {0x48, "LD   C,B"},
    {0x49, "LD   C,C"},
    {0x4A, "LD   C,D"},
    {0x4B, "LD   C,E"},
    {0x4C, "LD   C,H"},
    {0x4D, "LD   C,L"},
    {0x4E, "LD   C,(HL)"},
    {0x4F, "LD   C,A"},
    {0x50, "LD   D,B"},
    {0x51, "LD   D,C"},
    {0x52, "LD   D,D"},
    {0x53, "LD   D,E"},
    {0x54, "LD   D,H"},
    {0x55, "LD   D,L"},
    {0x56, "LD   D,(HL)"},
    {0x57, "LD   D,A"},
    {0x58, "LD   E,B"},
    {0x59, "LD   E,C"},
    {0x5A, "LD   E,D"},
    {0x5B, "LD   E,E"},
    {0x5C, "LD   E,H"},
    {0x5D, "LD   E,L"},
    {0x5E, "LD   E,(HL)"},
    {0x5F, "LD   E,A"},
    {0x60, "LD   H,B"},
    {0x61, "LD   H,C"},
    {0x62, "LD   H,D"},
    {0x63, "LD   H,E"},
    {0x64, "LD   H,H"},
    {0x65, "LD   H,L"},
    {0x66, "LD   H,(HL)"},
    {0x67, "LD   H,A"},
    {0x68, "LD   L,B"},
    {0x69, "LD   L,C"},
    {0x6A, "LD   L,D"},
    {0x6B, "LD   L,E"},
    {0x6C, "LD   L,H"},
    {0x6D, "LD   L,L"},
    {0x6E, "LD   L,(HL)"},
    {0x6F, "LD   L,A"},
    {0x70, "LD   (HL),B"},
    {0x71, "LD   (HL),C"},
    {0x72, "LD   (HL),D"},
    {0x73, "LD   (HL),E"},
    {0x74, "LD   (HL),H"},
    {0x75, "LD   (HL),L"},
    {0x76, "HALT "},
    {0x77, "LD   (HL),A"},
    {0x78, "LD   A,B"},
    {0x79, "LD   A,C"},
    {0x7A, "LD   A,D"},
    {0x7B, "LD   A,E"},
    {0x7C, "LD   A,H"},
    {0x7D, "LD   A,L"},
    {0x7E, "LD   A,(HL)"},
    {0x7F, "LD   A,A"},
    {0x80, "ADD  B"},
    {0x81, "ADD  C"},
    {0x82, "ADD  D"},
    {0x83, "ADD  E"},
    {0x84, "ADD  H"},
    {0x85, "ADD  L"},
    {0x86, "ADD  (HL)"},
    {0x87, "ADD  A"},
    {0x88, "ADC  B"},
    {0x89, "ADC  C"},
    {0x8A, "ADC  D"},
    {0x8B, "ADC  E"},
    {0x8C, "ADC  H"},
    {0x8D, "ADC  L"},
    {0x8E, "ADC  (HL)"},
    {0x8F, "ADC  A"},
    {0x90, "SUB  B"},
    {0x91, "SUB  C"},
    {0x92, "SUB  D"},
    {0x93, "SUB  E"},
    {0x94, "SUB  H"},
    {0x95, "SUB  L"},
    {0x96, "SUB  (HL)"},
    {0x97, "SUB  A"},
    {0x98, "SBC  B"},
    {0x99, "SBC  C"},
    {0x9A, "SBC  D"},
    {0x9B, "SBC  E"},
    {0x9C, "SBC  H"},
    {0x9D, "SBC  L"},
    {0x9E, "SBC  (HL)"},
    {0x9F, "SBC  A"},
    {0xA0, "AND  B"},
    {0xA1, "AND  C"},
    {0xA2, "AND  D"},
    {0xA3, "AND  E"},
    {0xA4, "AND  H"},
    {0xA5, "AND  L"},
    {0xA6, "AND  (HL)"},
    {0xA7, "AND  A"},
    {0xA8, "XOR  B"},
    {0xA9, "XOR  C"},
    {0xAA, "XOR  D"},
    {0xAB, "XOR  E"},
    {0xAC, "XOR  H"},
    {0xAD, "XOR  L"},
    {0xAE, "XOR  (HL)"},
    {0xAF, "XOR  A"},
    {0xB0, "OR   B"},
    {0xB1, "OR   C"},
    {0xB2, "OR   D"},
    {0xB3, "OR   E"},
    {0xB4, "OR   H"},
    {0xB5, "OR   L"},
    {0xB6, "OR   (HL)"},
    {0xB7, "OR   A"},
    {0xB8, "CP   B"},
    {0xB9, "CP   C"},
    {0xBA, "CP   D"},
    {0xBB, "CP   E"},
    {0xBC, "CP   H"},
    {0xBD, "CP   L"},
    {0xBE, "CP   (HL)"},
    {0xBF, "CP   A"},
    {0xC0, "RET  NZ"},
    {0xC1, "POP  BC"},
    {0xC2, "JP   NZ 1234"},
    {0xC3, "JP   1234"},
    {0xC4, "CALL NZ 1234"},
    {0xC5, "PUSH BC"},
    {0xC6, "ADD  A,34"},
    {0xC7, "RST  00"},
    {0xC8, "RET  Z"},
    {0xC9, "RET  "},
    {0xCA, "JP   Z,1234"},
    {0xCC, "CALL Z,1234"},
    {0xCD, "CALL 1234"},
    {0xCE, "ADC  A,34"},
    {0xCF, "RST  08"},
    {0xD0, "RET  NC"},
    {0xD1, "POP  DE"},
    {0xD2, "JP   NC 1234"},
    {0xD3, "undefined opcode"},
    {0xD4, "CALL NC 1234"},
    {0xD5, "PUSH DE"},
    {0xD6, "SUB  A,34"},
    {0xD7, "RST  10"},
    {0xD8, "RET  C"},
    {0xD9, "RETI "},
    {0xDA, "JP   C,1234"},
    {0xDB, "undefined opcode"},
    {0xDC, "CALL C,1234"},
    {0xDD, "undefined opcode"},
    {0xDE, "SBC  A,34"},
    {0xDF, "RST  18"},
    {0xE0, "LD   (FF00+34),A"},
    {0xE1, "POP  HL"},
    {0xE2, "LD   (FF00+C),A"},
    {0xE3, "undefined opcode"},
    {0xE4, "undefined opcode"},
    {0xE5, "PUSH HL"},
    {0xE6, "AND  A,34"},
    {0xE7, "RST  20"},
    {0xE8, "ADD  SP,34"},
    {0xE9, "JP   HL"},
    {0xEA, "LD   (1234),A"},
    {0xEB, "undefined opcode"},
    {0xEC, "undefined opcode"},
    {0xED, "undefined opcode"},
    {0xEE, "XOR  A,34"},
    {0xEF, "RST  28"},
    {0xF0, "LD   A,(FF00+34)"},
    {0xF1, "POP  AF"},
    {0xF2, "LD   A,(FF00+C)"},
    {0xF3, "DI   "},
    {0xF4, "undefined opcode"},
    {0xF5, "PUSH AF"},
    {0xF6, "OR   A,34"},
    {0xF7, "RST  30"},
    {0xF8, "LD   HL,SP+34"},
    {0xF9, "LD   SP,HL"},
    {0xFA, "LD   A,(1234)"},
    {0xFB, "EI   "},
    {0xFC, "undefined opcode"},
    {0xFD, "undefined opcode"},
    {0xFE, "CP   A,34"},
    {0xFF, "RST  38"},
};
const char* const cbtexts[256] = {
    "RLC B", "RLC C", "RLC D", "RLC E", "RLC H", "RLC L", "RLC (HL)", "RLC A",
    "RRC B", "RRC C", "RRC D", "RRC E", "RRC H", "RRC L", "RRC (HL)", "RRC A",
    "RL B", "RL C", "RL D", "RL E", "RL H", "RL L", "RL (HL)", "RL A",
    "RR B", "RR C", "RR D", "RR E", "RR H", "RR L", "RR (HL)", "RR A",
    "SLA B", "SLA C", "SLA D", "SLA E", "SLA H", "SLA L", "SLA (HL)", "SLA A",
    "SRA B", "SRA C", "SRA D", "SRA E", "SRA H", "SRA L", "SRA (HL)", "SRA A",
    "SWAP B", "SWAP C", "SWAP D", "SWAP E", "SWAP H", "SWAP L", "SWAP (HL)", "SWAP A",
    "SLR B", "SLR C", "SLR D", "SLR E", "SLR H", "SLR L", "SLR (HL)", "SLR A",
    "BIT 0,B", "BIT 0,C", "BIT 0,D", "BIT 0,E", "BIT 0,H", "BIT 0,L", "BIT 0,(HL)", "BIT 0,A",
    "BIT 1,B", "BIT 1,C", "BIT 1,D", "BIT 1,E", "BIT 1,H", "BIT 1,L", "BIT 1,(HL)", "BIT 1,A",
    "BIT 2,B", "BIT 2,C", "BIT 2,D", "BIT 2,E", "BIT 2,H", "BIT 2,L", "BIT 2,(HL)", "BIT 2,A",
    "BIT 3,B", "BIT 3,C", "BIT 3,D", "BIT 3,E", "BIT 3,H", "BIT 3,L", "BIT 3,(HL)", "BIT 3,A",
    "BIT 4,B", "BIT 4,C", "BIT 4,D", "BIT 4,E", "BIT 4,H", "BIT 4,L", "BIT 4,(HL)", "BIT 4,A",
    "BIT 5,B", "BIT 5,C", "BIT 5,D", "BIT 5,E", "BIT 5,H", "BIT 5,L", "BIT 5,(HL)", "BIT 5,A",
    "BIT 6,B", "BIT 6,C", "BIT 6,D", "BIT 6,E", "BIT 6,H", "BIT 6,L", "BIT 6,(HL)", "BIT 6,A",
    "BIT 7,B", "BIT 7,C", "BIT 7,D", "BIT 7,E", "BIT 7,H", "BIT 7,L", "BIT 7,(HL)", "BIT 7,A",
    "RES 0,B", "RES 0,C", "RES 0,D", "RES 0,E", "RES 0,H", "RES 0,L", "RES 0,(HL)", "RES 0,A",
    "RES 1,B", "RES 1,C", "RES 1,D", "RES 1,E", "RES 1,H", "RES 1,L", "RES 1,(HL)", "RES 1,A",
    "RES 2,B", "RES 2,C", "RES 2,D", "RES 2,E", "RES 2,H", "RES 2,L", "RES 2,(HL)", "RES 2,A",
    "RES 3,B", "RES 3,C", "RES 3,D", "RES 3,E", "RES 3,H", "RES 3,L", "RES 3,(HL)", "RES 3,A",
    "RES 4,B", "RES 4,C", "RES 4,D", "RES 4,E", "RES 4,H", "RES 4,L", "RES 4,(HL)", "RES 4,A",
    "RES 5,B", "RES 5,C", "RES 5,D", "RES 5,E", "RES 5,H", "RES 5,L", "RES 5,(HL)", "RES 5,A",
    "RES 6,B", "RES 6,C", "RES 6,D", "RES 6,E", "RES 6,H", "RES 6,L", "RES 6,(HL)", "RES 6,A",
    "RES 7,B", "RES 7,C", "RES 7,D", "RES 7,E", "RES 7,H", "RES 7,L", "RES 7,(HL)", "RES 7,A",
    "SET 0,B", "SET 0,C", "SET 0,D", "SET 0,E", "SET 0,H", "SET 0,L", "SET 0,(HL)", "SET 0,A",
    "SET 1,B", "SET 1,C", "SET 1,D", "SET 1,E", "SET 1,H", "SET 1,L", "SET 1,(HL)", "SET 1,A",
    "SET 2,B", "SET 2,C", "SET 2,D", "SET 2,E", "SET 2,H", "SET 2,L", "SET 2,(HL)", "SET 2,A",
    "SET 3,B", "SET 3,C", "SET 3,D", "SET 3,E", "SET 3,H", "SET 3,L", "SET 3,(HL)", "SET 3,A",
    "SET 4,B", "SET 4,C", "SET 4,D", "SET 4,E", "SET 4,H", "SET 4,L", "SET 4,(HL)", "SET 4,A",
    "SET 5,B", "SET 5,C", "SET 5,D", "SET 5,E", "SET 5,H", "SET 5,L", "SET 5,(HL)", "SET 5,A",
    "SET 6,B", "SET 6,C", "SET 6,D", "SET 6,E", "SET 6,H", "SET 6,L", "SET 6,(HL)", "SET 6,A",
    "SET 7,B", "SET 7,C", "SET 7,D", "SET 7,E", "SET 7,H", "SET 7,L", "SET 7,(HL)", "SET 7,A",
};

class Disassembler : public tdebugtest {
protected:
    void SetUp() override
    {
        tdebugtest::SetUp();
        startdebug(op::spin);
    }
    // Places bytes at C000 and gives the instruction text there.
    std::string textof(std::vector<uint8_t> bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++)
            write(static_cast<uint16_t>(0xC000 + i), bytes[i]);
        view.followmachine();
        return view.instructiontext(0xC000);
    }
    tcodeview view{front.owncore};
};

TEST_F(Disassembler, EveryOpcode)
{
    for (const auto& [op, text] : plaintexts)
        EXPECT_EQ(textof({static_cast<uint8_t>(op), 0x34, 0x12}), text) << std::hex << op;
    for (int op = 0; op < 256; op++)
        EXPECT_EQ(textof({0xCB, static_cast<uint8_t>(op)}), cbtexts[op]) << "CB " << std::hex << op;
}

TEST_F(Disassembler, LowerCase)
{
    const struct {
        bool lowercase, hexlower;
        const char* text;
    } cases[] = {
        {false, false, "LD   A,(FF00+4A)"},
        {true, false, "ld   a,(ff00+4A)"},
        {false, true, "LD   A,(FF00+4a)"},
    };
    for (const auto& c : cases) {
        view.buildtables(c.lowercase, c.hexlower);
        EXPECT_EQ(textof({0xF0, 0x4A}), c.text);
    }
}

// Each assembled instruction gives back the bytes the text was made from,
// in every style the disassembler writes. The operand bytes 9A BC and 12 34
// make the SP offsets negative and positive.
TEST_F(Disassembler, AssemblesWhatItPrints)
{
    const struct {
        bool lowercase, hexlower, rgbds;
    } styles[] = {{false, false, false}, {true, true, false}, {false, false, true}, {true, false, true}};
    for (const auto& style : styles) {
        view.buildtables(style.lowercase, style.hexlower, style.rgbds);
        for (int op = 0; op < 256; op++) {
            if (std::string(opcodenames[op])[0] == '-' && op != 0xCB)
                continue;
            for (uint8_t operand : {0x9A, 0x12}) {
                std::vector<uint8_t> bytes = op == 0xCB ? std::vector<uint8_t>{0xCB, 0x00}
                                                        : std::vector<uint8_t>{uint8_t(op), operand, 0x34};
                for (int cb = 0; cb < (op == 0xCB ? 256 : 1); cb++) {
                    if (op == 0xCB)
                        bytes[1] = static_cast<uint8_t>(cb);
                    std::string text = textof(bytes);
                    std::string error;
                    std::vector<uint8_t> back = assemble(text, 0xC000, front.owncore, error);
                    size_t length = op == 0xCB ? 2 : view.tables.oplength[op];
                    EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length))
                        << text << " " << error << " rgbds " << style.rgbds;
                }
            }
        }
    }
}

TEST_F(Disassembler, RgbdsStyle)
{
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0x22}, "LD   [HL+],A"},          {{0x3A}, "LD   A,[HL-]"},       {{0xE0, 0x44}, "LDH  [$44],A"},
        {{0xF2}, "LDH  A,[C]"},            {{0xC2, 0x34, 0x12}, "JP   NZ,$1234"}, {{0x80}, "ADD  A,B"},
        {{0xFE, 0x08}, "CP   A,$08"},      {{0xFF}, "RST  $38"},           {{0xF8, 0xFE}, "LD   HL,SP-$02"},
        {{0xE8, 0x05}, "ADD  SP,$05"},     {{0xCB, 0x3E}, "SRL [HL]"},     {{0xFA, 0x00, 0xC0}, "LD   A,[$C000]"},
        {{0x18, 0xFE}, "JR   $C000"},
    };
    view.buildtables(false, false, true);
    for (const auto& c : cases)
        EXPECT_EQ(textof(c.bytes), c.text);
    view.buildtables(true, false, true);
    EXPECT_EQ(textof({0xE0, 0x44}), "ldh  [$44],a");
}

// The status line's operand is the same in both styles, though rgbasm's
// "ldh [$44]" does not write the $FF00.
TEST_F(Disassembler, OperandStatusInBothStyles)
{
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {{0xF0, 0x47}, "(FF47)="}, {{0xE2}, "(FF48)="}, {{0x7E}, "(C000)=7E"},
        {{0xFA, 0x34, 0x12}, "(1234)="}, {{0xC3, 0x34, 0x12}, "1234"}, {{0x00}, ""},
    };
    gb->cpu.C = 0x48;
    gb->cpu.sethl(0xC000);
    for (bool rgbds : {false, true}) {
        view.buildtables(false, false, rgbds);
        front.owncore.rgbdssyntax = rgbds;
        for (const auto& [bytes, status] : cases) {
            textof(bytes);
            view.buildlines();
            view.sync(0xC000);
            const std::string shown = view.operandstatus(view.lineof(0xC000));
            // Bytes of I/O registers and the far address vary: the prefix says enough.
            EXPECT_EQ(*status ? shown.substr(0, std::string(status).size()) : shown, status)
                << view.instructiontext(0xC000);
        }
    }
}

TEST_F(Disassembler, Assembler)
{
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;  // empty: refused
    } cases[] = {
        // The classic forms, as the disassembler writes them.
        {"ld a,3e", {0x3E, 0x3E}},
        {"jp nz 1234", {0xC2, 0x34, 0x12}},
        {"jp z,1234", {0xCA, 0x34, 0x12}},
        {"@1;dec b;jr nz,@1", {0x05, 0x20, 0xFD}},
        {"add a,12", {0xC6, 0x12}},
        {"add b", {0x80}},
        {"jr c000", {0x18, 0xFE}},
        {"jr c100", {}},
        {"nop;;  ld   hl,c123 ; set 7,(hl)", {0x00, 0x21, 0x23, 0xC1, 0xCB, 0xFE}},
        {"call Main", {0xCD, 0x00, 0x02}},
        {"jr nz,Loop", {0x20, 0x0E}},
        {"ld (ff00+44),a", {0xE0, 0x44}},
        {"ldi a,(hl)", {0x2A}},
        {"ld hl,sp+fe", {0xF8, 0xFE}},
        // What rgbasm takes.
        {"ld a,3", {0x3E, 0x03}},
        {"cp $08", {0xFE, 0x08}},
        {"cp a, $08", {0xFE, 0x08}},
        {"ld a,[hl]", {0x7E}},
        {"ld [hl+],a", {0x22}},
        {"ld a,[hli]", {0x2A}},
        {"ld [hl-], a", {0x32}},
        {"ld a,[hld]", {0x3A}},
        {"ldh a,[$44]", {0xF0, 0x44}},
        {"ldh [$FF44],a", {0xE0, 0x44}},
        {"ldh [c],a", {0xE2}},
        {"ld a,[$ff00+c]", {0xF2}},
        {"ld a,[$FF44]", {0xFA, 0x44, 0xFF}},
        {"jp hl", {0xE9}},
        {"jp nz,$1234", {0xC2, 0x34, 0x12}},
        {"add a,b", {0x80}},
        {"ld hl,wArray+8", {0x21, 0x08, 0xC1}},
        {"ld hl,(wArray+8)/2", {0x21, 0x84, 0x60}},
        {"ld hl,(wArray+8)*2", {}},  // $18210 does not fit
        {"ld a,%1010_0101", {0x3E, 0xA5}},
        {"ld a,%10100101", {0x3E, 0xA5}},
        {"ld a,#200", {0x3E, 0xC8}},
        {"ld bc,0x1234", {0x01, 0x34, 0x12}},
        {"ld a,LOW(1)", {}},
        {"ld a,wArray >> 8 | 1", {0x3E, 0xC1}},
        {"ld a,-1", {0x3E, 0xFF}},
        {"ld hl,sp-2", {0xF8, 0xFE}},
        {"add sp,-$02", {0xE8, 0xFE}},
        {"rst $38", {0xFF}},
        {"rst 8", {0xCF}},
        {"rst $39", {}},
        {"bit 7,[hl]", {0xCB, 0x7E}},
        {"srl a", {0xCB, 0x3F}},
        {"jr @", {0x18, 0xFE}},
        {"ld a,wArray", {}},  // $C100 is not a byte
        {"ld a,[wArray]", {0xFA, 0x00, 0xC1}},
        {"Back: nop\njr Back", {0x00, 0x18, 0xFD}},
        {"jr Ahead;nop;Ahead:", {0x18, 0x01, 0x00}},
        {"jp MainLop", {}},
        {"ldh a,[$C000]", {}},
    };
    front.owncore.symbols.add(0, 0x0200, "Main");
    front.owncore.symbols.add(0, 0xC010, "Loop");
    front.owncore.symbols.add(0, 0xC100, "wArray");
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(assemble(c.text, 0xC000, front.owncore, error), c.bytes) << c.text;
        EXPECT_EQ(error.empty(), !c.bytes.empty()) << c.text << ": " << error;
    }
}

// The message says what is wrong with the text.
TEST_F(Disassembler, AssemblerErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"jp MainLop", "unknown label: MainLop"},
        {"ld a,b,c", "unable to assemble opcode: LD A,B,C"},
        {"jr c100", "jump out of range: jr c100"},
        {"ld a,$100", "value out of range: ld a,$100"},
        {"ldh a,[$C000]", "not an address from $FF00 to $FFFF: ldh a,[$C000]"},
        {"ld a,(1", "no closing bracket"},
        {"ld a,", "unable to assemble opcode: LD A,"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_TRUE(assemble(text, 0xC000, front.owncore, error).empty()) << text;
        EXPECT_EQ(error, message) << text;
    }
}

TEST_F(Disassembler, Data)
{
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"01 02\"AB\"03", {0x01, 0x02, 0x41, 0x42, 0x03}, ""},
        {"0102 03", {0x01, 0x02, 0x03}, ""},
        {"1", {}, ""},
        {"0G", {}, "invalid data"},
        {"01\"AB", {}, "missing end quote"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(parsedata(c.text, error), c.bytes) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST_F(Disassembler, Layout)
{
    // A three-byte opcode at 3FFE cannot cross into the banked area.
    tmemoryeditor editor(front.owncore, view);
    view.followmachine();
    editor.pokebyte(0x3FFE, 0xC3);
    view.buildlines();
    const auto& lines = view.lines();
    const auto& straddle = lines[view.lineof(0x3FFE)];
    EXPECT_EQ(straddle.kind, tcodeview::kinddata);
    EXPECT_EQ(straddle.length, 2);
    EXPECT_EQ(lines[view.lineof(0x4000)].addr, 0x4000);
    // Going into the middle of an instruction starts a line there.
    editor.pokebyte(0x0200, 0x21);  // LD HL,nnnn
    view.buildlines();
    ASSERT_EQ(lines[view.lineof(0x0201)].addr, 0x0200);
    view.sync(0x0201);
    EXPECT_EQ(lines[view.lineof(0x0201)].addr, 0x0201);
    EXPECT_EQ(lines[view.lineof(0x0200)].kind, tcodeview::kinddata);
    EXPECT_EQ(lines[view.lineof(0x0200)].length, 1);
}

// The layout and the search read memory straight from where it lies
// (ROM banks in the image, cartridge RAM, VRAM and WRAM banks) instead of a
// byte at a time: what they read must be what `read` gives for the banks
// shown, with RAM switched on and off and over a bank's end.
TEST_F(Disassembler, LayoutReadsTheShownBanks)
{
    std::vector<uint8_t> image = makeimage({});
    image.resize(128 * 1024);
    image[0x147] = 0x1A;  // MBC5 with RAM
    image[0x148] = 0x02;  // 128 KiB
    image[0x149] = 0x03;  // 32 KiB
    uint32_t noise = 12345;
    auto next = [&] {
        noise = noise * 1103515245 + 12345;
        return static_cast<uint8_t>(noise >> 16);
    };
    for (size_t i = 0x4000; i < image.size(); i++)
        image[i] = next();
    std::string warnings;
    gb->attachcart(cartfromimage(image, warnings));
    gb->reset();
    auto* mbc = dynamic_cast<tcartmbcbase*>(gb->cart.get());
    ASSERT_NE(mbc, nullptr) << warnings;
    for (uint8_t& byte : mbc->ram)
        byte = next();
    for (uint8_t& byte : gb->vram)
        byte = next();
    for (uint8_t& byte : gb->wram)
        byte = next();
    const struct {
        tcodeview::tbanks banks;
        bool ramon;
    } cases[] = {
        {{.rom0 = 0, .rom = 1, .vram = 0, .sram = 0, .wram = 1}, true},
        {{.rom0 = 0, .rom = 7, .vram = 1, .sram = 3, .wram = 5}, true},
        {{.rom0 = 0, .rom = 2, .vram = 0, .sram = 2, .wram = 7}, false},
        {{.rom0 = 0, .rom = 9, .vram = 0, .sram = 9, .wram = 1}, true},  // past the ROM's and RAM's ends
    };
    for (const auto& c : cases) {
        mbc->setsramenable(c.ramon);
        view.banks = c.banks;
        view.buildlines();
        std::string key;
        for (int32_t number = 0; number < static_cast<int32_t>(view.lines().size()); number++) {
            const tcodeview::tline& line = view.lines()[static_cast<size_t>(number)];
            SCOPED_TRACE(testing::Message() << "ROM " << c.banks.rom << " RAM " << c.banks.sram << " at " << std::hex
                                            << line.addr);
            if (line.kind == tcodeview::kindcode) {
                ASSERT_EQ(line.length, view.tables.oplength[view.read(line.addr)]);
            }
            if (!view.contentkey(number, 9, key))
                continue;
            ASSERT_EQ(key.size(), 3u + line.length);
            for (int i = 0; i < line.length; i++)
                ASSERT_EQ(static_cast<uint8_t>(key[3 + size_t(i)]), view.read(static_cast<uint16_t>(line.addr + i)));
        }
    }
}

// One layout that starts a line at the address is the layout a sync gives.
TEST_F(Disassembler, LayoutAtAnAddress)
{
    tmemoryeditor editor(front.owncore, view);
    view.followmachine();
    editor.poke(0x0200, {0x21, 0x34, 0x12, 0xC3, 0x00, 0x02});
    editor.poke(0xC000, {0x01, 0x02, 0x03});
    auto layout = [](const tcodeview& v) {
        std::vector<std::tuple<uint16_t, uint8_t, int>> lines;
        for (const tcodeview::tline& line : v.lines())
            lines.emplace_back(line.addr, line.length, line.kind);
        return lines;
    };
    for (uint16_t address : {0x0201, 0x0203, 0x0150, 0x4000, 0x8005, 0xC001, 0xFF41}) {
        tcodeview synced(front.owncore);
        synced.followmachine();
        synced.buildlines();
        synced.sync(address);
        view.buildlinesat(address);
        EXPECT_EQ(layout(view), layout(synced)) << std::hex << address;
    }
    view.buildlinesat(0x0201);
    EXPECT_EQ(view.lines()[view.lineof(0x0201)].addr, 0x0201);
    view.buildlines();
    EXPECT_EQ(view.lines()[view.lineof(0x0201)].addr, 0x0200) << "the address holds for that layout only";
}

// The view reads the cartridge the machine has now, of whatever class.
TEST_F(Disassembler, ReadsACartridgePutInLater)
{
    view.followmachine();
    const uint8_t before = view.read(0x0150);
    gb->attachcart(std::make_unique<tcart>());
    EXPECT_EQ(view.read(0x4000), 0xFF) << "no cartridge reads 0xFF";
    trom rom;
    rom.code = {static_cast<uint8_t>(before + 1)};
    std::vector<uint8_t> image = makeimage(rom);
    std::string warnings;
    gb->attachcart(cartfromimage(image, warnings));
    gb->reset();
    EXPECT_EQ(view.read(0x0150), before + 1);
}

TEST_F(Disassembler, LineTexts)
{
    tmemoryeditor editor(front.owncore, view);
    view.followmachine();
    editor.poke(0x0300, {0x20, 0xFE, 0xF0, 0x44, 0xCD, 0x00, 0x04, 0xE0, 0x80, 0xE0, 0x81});
    front.owncore.symbols.add(0, 0x0400, "Draw");
    front.owncore.symbols.add(0, 0xFF80, "hVBlankFlag");
    view.buildlines();
    auto text = [&](uint16_t a) { return view.linetext(view.lineof(a)); };
    EXPECT_EQ(text(0x0300), "ROM0:0300 20 FE            JR   NZ,0300                  ;2");
    EXPECT_EQ(text(0x0302), "ROM0:0302 F0 44            LD   A,(FF00+44) ;LY          ;3");
    EXPECT_EQ(text(0x0304), "ROM0:0304 CD 00 04         CALL Draw                     ;6");
    // A high-RAM variable is named by its label, one without a label by nothing.
    EXPECT_EQ(text(0x0307), "ROM0:0307 E0 80            LD   (FF00+80),A ;hVBlankFlag ;3");
    EXPECT_EQ(text(0x0309), "ROM0:0309 E0 81            LD   (FF00+81),A              ;3");
    EXPECT_EQ(view.labelof(view.lineof(0x0400)), "Draw:");
    EXPECT_EQ(text(0x0104), "ROM0:0104 CE ED 66 66+     db   CE,ED,66,66,CC,0D,00,0B,03,73,00,83,00,0C,00,0D");
    EXPECT_NE(text(0x0134).find("db   \""), std::string::npos);
    EXPECT_NE(text(0x014D).find(";header check (OK)"), std::string::npos);
    editor.pokebyte(0x0134, 0x41);
    EXPECT_EQ(text(0x014D).find("OK"), std::string::npos) << "a changed title breaks the check";
    EXPECT_EQ(text(0xFF40), "I/O :FF40 91               db   91       ;lcd ctrl");
}

// The bank takes as many of the area's letters as it has digits.
TEST_F(Disassembler, AddressLabels)
{
    view.banks = {.rom0 = 0, .rom = 0x1A3, .vram = 1, .sram = 0x1F, .wram = 7};
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0150, "ROM0:0150"}, {0x4000, "R1A3:4000"}, {0x9FFF, "VRA1:9FFF"}, {0xA000, "SR1F:A000"},
        {0xC123, "WRA0:C123"}, {0xD000, "WRA7:D000"}, {0xE000, "ECH0:E000"}, {0xF000, "ECH7:F000"},
        {0xFE00, "OAM :FE00"}, {0xFEA0, "----:FEA0"}, {0xFF40, "I/O :FF40"}, {0xFF80, "HRAM:FF80"},
        {0xFFFF, "I/O :FFFF"}};
    for (const auto& [address, label] : cases)
        EXPECT_EQ(view.addresslabel(address), label);
    view.banks.rom = 0x1234;
    EXPECT_EQ(view.addresslabel(0x7FFF), "1234:7FFF");
}

// The search makes the text after the address label once for all lines of
// the same bytes: it finds what a scan of every line's whole text finds,
// including matches across the label's end and lines whose text depends on
// their address.
TEST_F(Disassembler, SearchFindsWhatEveryLinesTextHolds)
{
    tmemoryeditor editor(front.owncore, view);
    view.followmachine();
    const std::vector<uint8_t> call = {0xCD, 0x00, 0x04};
    editor.poke(0x0300, {0x20, 0xFE, 0xF0, 0x44, 0xCD, 0x00, 0x04, 0xE0, 0x80});
    editor.poke(0x0320, call);
    editor.poke(0x0330, {0x20, 0xFE});
    editor.poke(0xC000, call);
    front.owncore.symbols.add(0, 0x0400, "Draw");
    front.owncore.symbols.add(0, 0xFF80, "hVBlankFlag");
    view.buildlines();
    auto scan = [&](const std::string& text, int32_t from) {
        std::string wanted = text;
        for (char& c : wanted)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int32_t count = static_cast<int32_t>(view.lines().size());
        for (int32_t step = 1; step < count; step++) {
            std::string line = view.linetext((from + step) % count);
            for (char& c : line)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (line.find(wanted) != std::string::npos)
                return (from + step) % count;
        }
        return -1;
    };
    const int32_t at0300 = view.lineof(0x0300), at0320 = view.lineof(0x0320), atc000 = view.lineof(0xC000);
    EXPECT_EQ(editor.search("0:0320 cd", at0300), at0320) << "same bytes, another label";
    EXPECT_EQ(editor.search("nz,0300", at0300 + 1), at0300) << "wraps round";
    EXPECT_EQ(editor.search("call draw", at0320), atc000);
    EXPECT_EQ(editor.search("no such text", at0300), -1);
    const char* const texts[] = {"call draw", "CD 00 04", "0320 CD 00 04         CALL", "WRA0:C0", "AM0:C000 C",
                                 ";6",        "jr   nz,03", "nz,0330",                    ";LY",      "hvblankflag",
                                 "lcd ctrl",  "header check (", "I/O :FF40 91",          "HRAM:FF8", "DB   ",
                                 "/",         "v",          "-:FEA",                      "0 ",       "zz"};
    for (const char* text : texts)
        for (int32_t from : {0, at0300, atc000, view.lineof(0x7FFF), view.lineof(0xFEA0)})
            EXPECT_EQ(editor.search(text, from), scan(text, from)) << text << " from " << from;
}

TEST_F(Disassembler, MemoryEditing)
{
    tmemoryeditor editor(front.owncore, view);
    view.followmachine();
    editor.poke(0xC010, {1, 2, 3, 4});
    editor.insertsize = 4;
    editor.insert(0xC010);
    EXPECT_EQ(editor.copytext(0xC010, 4), "FF010203") << "the last byte moved out is lost";
    editor.erase(0xC010);
    EXPECT_EQ(editor.copytext(0xC010, 4), "010203FF");
    editor.erasevalue = 0x77;
    editor.fill(0xC010, 0xC00F);
    EXPECT_EQ(read(0xC010), 0x01) << "a range that ends before it starts fills nothing";
    editor.fill(0xC010, 0xC011);
    EXPECT_EQ(editor.copytext(0xC00F, 4), editor.copytext(0xC00F, 1) + "777703");
    // Writes to the ROM land in the image the CPU runs.
    editor.pokebyte(0x0160, 0xAB);
    EXPECT_EQ(read(0x0160), 0xAB);
    EXPECT_TRUE(editor.romchanged);
    editor.pokebyte(0xFF47, 0x1B);
    EXPECT_EQ(gb->draw->bgp, 0x1B) << "I/O goes through the machine";
}

TEST_F(Disassembler, FixChecksums)
{
    tmemoryeditor editor(front.owncore, view);
    view.followmachine();
    editor.pokebyte(0x0134, 0x41);
    editor.fixchecksums();
    view.buildlines();
    EXPECT_NE(view.linetext(view.lineof(0x014D)).find("(OK)"), std::string::npos);
    EXPECT_NE(view.linetext(view.lineof(0x014E)).find("(okay)"), std::string::npos);
}

}  // namespace
