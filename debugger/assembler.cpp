#include "debugger/assembler.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "base/files.h"
#include "cart/cartmbcbase.h"
#include "core/gb.h"
#include "debugger/codeview.h"
#include "debugger/debuggercore.h"
#include "debugger/opcodes.h"

namespace {

std::string upper(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// Trimmed, with every run of blanks made one blank.
std::string tidy(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        bool blank = ch == ' ' || ch == '\t';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : ch;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool ishexdigit(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

int hexvalue(const std::string& digits)
{
    int value = 0;
    for (char ch : digits) {
        if (!ishexdigit(ch))
            return -1;
        value = value * 16 + (std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : ch - 'A' + 10);
    }
    return value;
}

bool startswith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Names that are registers or conditions, never values.
bool reserved(const std::string& norm)
{
    static const char* const names[] = {"A",  "B",  "C",  "D",  "E",  "H",  "L",  "AF",  "BC", "DE",
                                        "HL", "SP", "NZ", "Z",  "NC", "HL+", "HL-", "HLI", "HLD"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return norm == n; }) ||
           startswith(norm, "SP+") || startswith(norm, "SP-");
}

bool isalu(const std::string& mnemonic)
{
    static const char* const names[] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return mnemonic == n; });
}

// The closing bracket that matches the one at 0, or npos.
size_t closing(const std::string& text)
{
    int depth = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '(' || text[i] == '[')
            depth++;
        else if ((text[i] == ')' || text[i] == ']') && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// Operands split at the commas outside brackets, trimmed.
std::vector<std::string> splitoperands(const std::string& text)
{
    std::vector<std::string> out;
    if (tidy(text).empty())
        return out;
    int depth = 0;
    std::string part;
    for (char ch : text) {
        if (ch == '(' || ch == '[')
            depth++;
        else if (ch == ')' || ch == ']')
            depth--;
        if (ch == ',' && depth == 0) {
            out.push_back(tidy(part));
            part.clear();
        } else {
            part += ch;
        }
    }
    out.push_back(tidy(part));
    return out;
}

// One operand as typed: `norm` (upper case, no blanks, "[ ]" as "( )")
// is compared with the templates; `value` is the text whose value the
// placeholder takes, in the case it was typed.
struct tinoperand {
    std::string norm, value;
    bool memory = false;
    bool ldh = false;  // an "ldh" address: $FF00-$FFFF or its low byte
};

tinoperand readoperand(const std::string& raw)
{
    tinoperand op;
    op.value = raw;
    for (char ch : raw) {
        if (ch == ' ' || ch == '\t')
            continue;
        op.norm += ch == '[' ? '(' : ch == ']' ? ')' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    if (!op.norm.empty() && op.norm[0] == '(' && closing(op.norm) == op.norm.size() - 1) {
        op.memory = true;
        size_t open = raw.find_first_of("([");
        size_t close = raw.find_last_of(")]");
        op.value = tidy(raw.substr(open + 1, close - open - 1));
        std::string inner = op.norm.substr(1, op.norm.size() - 2);
        for (const char* port : {"C", "FF00+C", "$FF00+C", "0XFF00+C"})
            if (inner == port)
                op.norm = "(FF00+C)";
    }
    return op;
}

// One instruction template taken apart the same way.
struct tpattern {
    std::string mnemonic;
    std::vector<std::string> operands;
};

const std::vector<tpattern>& patterns()
{
    static const std::vector<tpattern> table = [] {
        std::vector<tpattern> out(512);
        for (int i = 0; i < 512; i++) {
            std::string name = opcodenames[i];
            if (name[0] == '-')
                continue;
            size_t blank = name.find(' ');
            out[i].mnemonic = name.substr(0, blank);
            if (blank == std::string::npos)
                continue;
            std::string rest = name.substr(blank + 1);
            size_t gap = rest.find(' ');  // "JP NZ nnnn" has no comma
            if (gap != std::string::npos)
                rest[gap] = ',';
            out[i].operands = splitoperands(rest);
            if (isalu(out[i].mnemonic) && out[i].operands.size() == 1)
                out[i].operands.insert(out[i].operands.begin(), "A");
        }
        return out;
    }();
    return table;
}

uint16_t templatelength(int op)
{
    const std::string name = opcodenames[op];
    return name.find("nnnn") != std::string::npos ? 3 : name.find("nn") != std::string::npos ? 2 : 1;
}

bool placeholder(const std::string& pattern)
{
    return pattern == "nn" || pattern == "nnnn" || pattern == "(nnnn)" || pattern == "(FF00+nn)" || pattern == "SP+nn";
}

// Whether an operand fits a template's operand, judged by its form alone;
// the numbers of RST and BIT are compared by value.
bool fits(const std::string& pattern, const tinoperand& op, const std::function<std::optional<int64_t>(const std::string&)>& valueof)
{
    if (op.norm.empty())
        return false;
    if (pattern == "nn" || pattern == "nnnn")
        return !op.memory && !reserved(op.norm);
    if (pattern == "(nnnn)")
        return op.memory && !op.ldh && op.norm != "(FF00+C)" && !reserved(op.norm.substr(1, op.norm.size() - 2));
    if (pattern == "(FF00+nn)") {
        const std::string inner = op.memory ? op.norm.substr(1, op.norm.size() - 2) : "";
        return op.memory && op.norm != "(FF00+C)" &&
               (op.ldh || startswith(inner, "FF00+") || startswith(inner, "$FF00+") || startswith(inner, "0XFF00+"));
    }
    if (pattern == "SP+nn")
        return startswith(op.norm, "SP+") || startswith(op.norm, "SP-");
    if (std::isdigit(static_cast<unsigned char>(pattern[0])) && !op.memory && !reserved(op.norm)) {
        std::optional<int64_t> value = valueof(op.value);
        return value && *value == hexvalue(pattern);
    }
    return op.norm == pattern;
}

struct tstatement {
    std::string label;  // defined here, empty for none
    std::string mnemonic;
    std::vector<tinoperand> operands;
};

tstatement readstatement(const std::string& piece)
{
    tstatement st;
    std::string text = tidy(piece);
    if (!text.empty() && text[0] == '@' && text.find(' ') == std::string::npos) {
        st.label = upper(text);
        return st;
    }
    size_t blank = text.find(' ');
    std::string first = text.substr(0, blank);
    if (!first.empty() && first.back() == ':') {
        while (!first.empty() && first.back() == ':')
            first.pop_back();
        st.label = first;
        text = blank == std::string::npos ? "" : text.substr(blank + 1);
        blank = text.find(' ');
    }
    if (text.empty())
        return st;
    st.mnemonic = upper(text.substr(0, blank));
    std::vector<std::string> raw = splitoperands(blank == std::string::npos ? "" : text.substr(blank + 1));
    if (raw.size() == 1 && (st.mnemonic == "JP" || st.mnemonic == "CALL" || st.mnemonic == "JR")) {
        std::string up = upper(raw[0]);
        for (const char* cond : {"NZ ", "Z ", "NC ", "C "})
            if (startswith(up, cond)) {
                size_t size = std::string(cond).size();
                raw = {raw[0].substr(0, size - 1), tidy(raw[0].substr(size))};
                break;
            }
    }
    for (const std::string& r : raw)
        st.operands.push_back(readoperand(r));
    // rgbasm's spellings of the forms the templates write otherwise.
    if (st.mnemonic == "SRL")
        st.mnemonic = "SLR";
    if (st.mnemonic == "LDH") {
        st.mnemonic = "LD";
        for (tinoperand& op : st.operands)
            if (op.memory && op.norm != "(FF00+C)")
                op.ldh = true;
    }
    if (st.mnemonic == "LD" || st.mnemonic == "LDI" || st.mnemonic == "LDD")
        for (tinoperand& op : st.operands) {
            if (op.norm == "(HL+)" || op.norm == "(HLI)")
                st.mnemonic = "LDI";
            else if (op.norm == "(HL-)" || op.norm == "(HLD)")
                st.mnemonic = "LDD";
            else
                continue;
            op.norm = "(HL)";
        }
    if (st.mnemonic == "JP" && st.operands.size() == 1 && st.operands[0].norm == "(HL)")
        st.operands[0].norm = "HL";
    if (isalu(st.mnemonic) && st.operands.size() == 1)
        st.operands.insert(st.operands.begin(), readoperand("A"));
    return st;
}

}  // namespace

std::vector<uint8_t> assemble(const std::string& text, uint16_t start, const tdebuggercore& core, std::string& error)
{
    error.clear();
    std::vector<std::string> pieces;
    for (size_t from = 0; from <= text.size();) {
        size_t end = text.find_first_of(";\n", from);
        if (end == std::string::npos)
            end = text.size();
        pieces.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    std::map<std::string, uint16_t> labels;  // defined in the text; "@x" upper-cased
    uint16_t here = start;
    bool final = false;

    texprcontext context;
    context.parengroup = true;  // an operand's memory brackets are taken off before
    context.name = [&](std::string_view name) -> std::optional<uint64_t> {
        std::string key(name);
        if (key == "@")
            return here;
        auto found = labels.find(key[0] == '@' ? upper(key) : key);
        if (found != labels.end())
            return found->second;
        if (const tsymbols::tsymbol* symbol = core.symbols.find(key))
            return symbol->addr;
        // Labels defined further on are not known before the last pass.
        if (!final && !barehexnumber(name))
            return 0;
        return std::nullopt;
    };
    auto evaluate = [&](const std::string& expression) {
        return static_cast<int64_t>(evaluateexpression(expression, context).value);
    };
    auto valueof = [&](const std::string& expression) -> std::optional<int64_t> {
        try {
            return evaluate(expression);
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    };

    std::vector<uint8_t> out;
    // Instruction lengths follow from the templates alone, so a first pass
    // learns where every label lands and the second computes the bytes.
    for (int pass = 0; pass < 2; pass++) {
        final = pass == 1;
        out.clear();
        here = start;
        for (const std::string& piece : pieces) {
            tstatement st = readstatement(piece);
            if (!st.label.empty() && !final)
                labels[st.label] = here;
            if (st.mnemonic.empty())
                continue;
            int found = -1;
            for (int i = 0; i < 512 && found < 0; i++) {
                const tpattern& p = patterns()[i];
                if (p.mnemonic != st.mnemonic || p.operands.size() != st.operands.size())
                    continue;
                bool all = true;
                for (size_t k = 0; k < p.operands.size() && all; k++)
                    all = fits(p.operands[k], st.operands[k], valueof);
                if (all)
                    found = i;
            }
            if (found < 0) {
                error = "unable to assemble opcode: " + upper(tidy(piece));
                return {};
            }
            if (found >= 256) {
                out.push_back(0xCB);
                out.push_back(static_cast<uint8_t>(found - 256));
                here = static_cast<uint16_t>(here + 2);
                continue;
            }
            out.push_back(static_cast<uint8_t>(found));
            const tpattern& p = patterns()[found];
            const uint16_t next = static_cast<uint16_t>(here + templatelength(found));
            for (size_t k = 0; k < p.operands.size(); k++) {
                const std::string& pattern = p.operands[k];
                if (!placeholder(pattern))
                    continue;
                const tinoperand& op = st.operands[k];
                if (!final) {
                    out.resize(out.size() + (pattern == "nnnn" || pattern == "(nnnn)" ? 2 : 1));
                    continue;
                }
                int64_t value = 0;
                try {
                    value = evaluate(pattern == "SP+nn" ? tidy(op.value).substr(2) : op.value);
                } catch (const std::runtime_error& fault) {
                    error = fault.what();
                    return {};
                }
                auto refuse = [&](const std::string& what) {
                    error = what + ": " + tidy(piece);
                    return std::vector<uint8_t>{};
                };
                if (pattern == "nnnn" || pattern == "(nnnn)") {
                    if (value < -0x8000 || value > 0xFFFF)
                        return refuse("value out of range");
                    out.push_back(static_cast<uint8_t>(value));
                    out.push_back(static_cast<uint8_t>(value >> 8));
                } else if (p.mnemonic == "JR") {
                    int64_t displacement = value - next;
                    if (displacement < -128 || displacement > 127)
                        return refuse("jump out of range");
                    out.push_back(static_cast<uint8_t>(displacement));
                } else if (pattern == "(FF00+nn)") {
                    if (value >= 0xFF00 && value <= 0xFFFF)
                        value &= 0xFF;
                    else if (!op.ldh || value < 0 || value > 0xFF)
                        return refuse("not an address from $FF00 to $FFFF");
                    out.push_back(static_cast<uint8_t>(value));
                } else {
                    if (value < -0x80 || value > 0xFF)
                        return refuse("value out of range");
                    out.push_back(static_cast<uint8_t>(value));
                }
            }
            here = next;
        }
    }
    return out;
}

std::vector<uint8_t> parsedata(const std::string& text, std::string& error)
{
    error.clear();
    size_t quote = text.find('"');
    if (quote != std::string::npos) {
        size_t close = text.find('"', quote + 1);
        if (close == std::string::npos) {
            error = "missing end quote";
            return {};
        }
        std::vector<uint8_t> out = parsedata(text.substr(0, quote), error);
        if (!error.empty())
            return {};
        out.insert(out.end(), text.begin() + static_cast<long>(quote) + 1, text.begin() + static_cast<long>(close));
        std::vector<uint8_t> rest = parsedata(text.substr(close + 1), error);
        if (!error.empty())
            return {};
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    std::string digits;
    for (char ch : text)
        if (ch != ' ' && ch != '\t')
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        int value = hexvalue(digits.substr(i, 2));
        if (value < 0) {
            error = "invalid data";
            return {};
        }
        out.push_back(static_cast<uint8_t>(value));
    }
    return out;
}

// --- memory editing -------------------------------------------------------------

void tmemoryeditor::pokebyte(uint16_t address, uint8_t value)
{
    tgb& gb = *core.gb;
    tcartmbcbase* mbc = view.mapper();  // asked for every byte an insert, erase or fill moves
    if (address < 0x8000) {
        if (!mbc)
            return;
        int64_t offset = address < 0x4000 ? address : int64_t(view.banks.rom) * 0x4000 + (address & 0x3FFF);
        if (offset < mbc->romsize && offset < static_cast<int64_t>(mbc->rom.size())) {
            mbc->rom[static_cast<size_t>(offset)] = value;
            romchanged = true;
        }
    } else if (address < 0xA000) {
        gb.vram[view.banks.vram * 0x2000 + (address & 0x1FFF)] = value;
        gb.draw->vramwrite(view.banks.vram, address - 0x8000);
    } else if (address < 0xC000) {
        if (!mbc) {
            gb.cart->writeram(address, value);
            return;
        }
        int64_t offset = int64_t(view.banks.sram) * 0x2000 + (address & 0x1FFF);
        if (offset < mbc->ramsize && offset < static_cast<int64_t>(mbc->ram.size()))
            mbc->ram[static_cast<size_t>(offset)] = value;
    } else if (address < 0xD000 || (address >= 0xE000 && address < 0xF000)) {
        gb.wram[address & 0xFFF] = value;
    } else if (address < 0xE000) {
        gb.wram[view.banks.wram * 0x1000 + (address & 0xFFF)] = value;
    } else if (address < 0xFE00) {
        pokebyte(static_cast<uint16_t>(address - 0x2000), value);
    } else {
        gb.writemem(address, value);
    }
}

void tmemoryeditor::poke(uint16_t address, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); i++)
        pokebyte(static_cast<uint16_t>(address + i), bytes[i]);
}

void tmemoryeditor::checkcount(uint64_t count)
{
    if (count > maxcount)
        throw std::runtime_error("a count of at most 10000 (the 64 KiB address space) is allowed");
}

void tmemoryeditor::insert(uint16_t a)
{
    checkcount(insertsize);
    if (insertsize == 0)
        return;
    for (uint32_t i = insertsize - 1; i > 0; i--)
        pokebyte(static_cast<uint16_t>(a + i), view.read(static_cast<uint16_t>(a + i - 1)));
    pokebyte(a, erasevalue);
}

void tmemoryeditor::erase(uint16_t a)
{
    checkcount(insertsize);
    if (insertsize == 0)
        return;
    for (uint32_t i = 0; i + 1 < insertsize; i++)
        pokebyte(static_cast<uint16_t>(a + i), view.read(static_cast<uint16_t>(a + i + 1)));
    pokebyte(static_cast<uint16_t>(a + insertsize - 1), erasevalue);
}

void tmemoryeditor::fill(uint16_t first, uint16_t last)
{
    for (uint32_t x = first; x <= last; x++)
        pokebyte(static_cast<uint16_t>(x), erasevalue);
}

std::string tmemoryeditor::copytext(uint16_t address, uint32_t count)
{
    checkcount(count);
    std::string text;
    for (uint32_t i = 0; i < count; i++)
        text += view.tables.hexbyte[view.read(static_cast<uint16_t>(address + i))];
    return text;
}

void tmemoryeditor::fixchecksums()
{
    pokebyte(0x14D, view.headercheck());
    uint16_t total = 0;
    if (!view.globalcheck(total))
        return;
    pokebyte(0x14E, static_cast<uint8_t>(total >> 8));
    pokebyte(0x14F, static_cast<uint8_t>(total));
}

// Each file is written whole beside the old one and renamed over it: a
// failure (a full disk) leaves the old file as it was.
void tmemoryeditor::saverom(const std::string& path)
{
    tcartmbcbase* mbc = view.mapper();
    if (!mbc)
        throw std::runtime_error("only a cartridge ROM image can be saved");
    const std::span<const uint8_t> image = mbc->romimage();
    replacefileorthrow(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    romchanged = false;
}

void tmemoryeditor::savedump(const std::string& path, uint16_t start, uint32_t size)
{
    checkcount(size);
    std::string bytes;
    for (uint32_t i = 0; i < size; i++)
        bytes += static_cast<char>(view.read(static_cast<uint16_t>(start + i)));
    replacefileorthrow(path, bytes);
}

void tmemoryeditor::saveasm(const std::string& path, uint16_t start, uint32_t size)
{
    checkcount(size);
    if (size == 0)
        size = 1;
    uint32_t end = std::min<uint32_t>(start + size - 1, 0xFFFF);
    view.buildlines();
    std::string text;
    for (int32_t line = view.lineof(start); line <= view.lineof(static_cast<uint16_t>(end)); line++) {
        std::string label = view.labelof(line);
        if (!label.empty())
            text += label + "\n";
        text += view.linetext(line, false) + "\n";
    }
    replacefileorthrow(path, text);
}

int32_t tmemoryeditor::search(const std::string& text, int32_t fromline)
{
    const auto& lines = view.lines();
    if (lines.empty() || text.empty())
        return -1;
    const std::string wanted = upper(text);
    // Lines of the same bytes differ only in their address labels: the text
    // after the label is made and searched once for all of them. A match
    // that starts in the label ends within its first wanted.size() - 1
    // characters.
    struct trest {
        bool found = false;
        std::string head;
    };
    std::unordered_map<std::string, trest> rests;
    std::string key, joined;  // made again for every line
    const trest* last = nullptr;
    std::string lastkey;
    // Labels are made of upper-case letters, digits, blanks, ':', '/' and
    // '-': a match that starts with anything else cannot start in one.
    const unsigned char first = static_cast<unsigned char>(wanted[0]);
    const bool labelscount =
        std::isupper(first) || std::isdigit(first) || std::string_view(" :/-").find(wanted[0]) != std::string_view::npos;
    const int32_t count = static_cast<int32_t>(lines.size());
    const int32_t start = fromline < 0 ? 0 : fromline;
    for (int32_t step = 1; step < count; step++) {
        const int32_t line = (start + step) % count;
        // Address labels are upper case already.
        const std::string label = view.addresslabel(lines[static_cast<size_t>(line)].addr);
        if (!view.contentkey(line, label.size(), key)) {
            if (upper(view.linetext(line)).find(wanted) != std::string::npos)
                return line;
            continue;
        }
        // Runs of lines of the same bytes are common (empty memory, fills).
        if (!last || key != lastkey) {
            auto [rest, fresh] = rests.try_emplace(key);
            if (fresh) {
                const std::string after = upper(view.linetext(line)).substr(label.size());
                rest->second = {after.find(wanted) != std::string::npos, after.substr(0, wanted.size() - 1)};
            }
            last = &rest->second;
            lastkey = key;
        }
        if (last->found)
            return line;
        if (!labelscount)
            continue;
        joined.assign(label).append(last->head);
        if (joined.find(wanted) != std::string::npos)
            return line;
    }
    return -1;
}
