#include "debugger/assembler.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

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

bool matches(const std::string& tmpl, const std::string& piece)
{
    if (tmpl.size() != piece.size())
        return false;
    for (size_t i = 0; i < tmpl.size(); i++) {
        if (tmpl[i] == 'n') {
            if (!ishexdigit(piece[i]) && piece[i] != '@')
                return false;
        } else if (tmpl[i] != piece[i]) {
            return false;
        }
    }
    return true;
}

bool reserved(const std::string& word)
{
    static const char* const names[] = {"A",  "B",  "C",  "D",  "E",  "H",  "L", "AF",
                                        "BC", "DE", "HL", "SP", "NZ", "Z", "NC", "FF00"};
    std::string up = upper(word);
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return up == n; });
}

// Labels of the symbol file become the four hex digits of their address.
std::string substitutelabels(const std::string& piece, const tdebuggercore& core)
{
    if (core.symbols.empty())
        return piece;
    std::string out, word;
    bool first = true;  // the mnemonic is never a label
    auto flush = [&] {
        const tsymbols::tsymbol* symbol = first || reserved(word) ? nullptr : core.symbols.find(word);
        if (symbol) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04X", symbol->addr);
            out += digits;
        } else {
            out += word;
        }
        if (!word.empty())
            first = false;
        word.clear();
    };
    for (char ch : piece) {
        if (ch == ' ' || ch == '\t' || ch == ',' || ch == '(' || ch == ')' || ch == '+') {
            flush();
            out += ch;
        } else {
            word += ch;
        }
    }
    flush();
    return out;
}

struct tfixup {
    size_t position;
    char label;
};

}  // namespace

std::vector<uint8_t> assemble(const std::string& text, uint16_t start, const tdebuggercore& core, std::string& error)
{
    std::vector<uint8_t> out;
    std::vector<std::pair<std::string, uint16_t>> labels;
    std::vector<tfixup> fixups;
    uint16_t address = start;
    error.clear();

    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find(';', from);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = upper(tidy(substitutelabels(text.substr(from, end - from), core)));
        from = end + 1;
        if (piece.empty())
            continue;
        if (piece[0] == '@') {
            labels.emplace_back(piece, address);
            continue;
        }
        int found = -1;
        for (int i = 0; i < 512 && found < 0; i++)
            if (opcodenames[i][0] != '-' && matches(opcodenames[i], piece))
                found = i;
        bool relative = false;
        for (int op : {0x18, 0x20, 0x28, 0x30, 0x38}) {
            if (found >= 0)
                break;
            std::string wide = opcodenames[op];
            wide.replace(wide.find("nn"), 2, "nnnn");
            if (matches(wide, piece) && piece.find('@') == std::string::npos) {
                found = op;
                relative = true;
            }
        }
        if (found < 0) {
            error = "unable to assemble opcode: " + piece;
            return {};
        }
        if (found >= 256) {
            out.push_back(0xCB);
            out.push_back(static_cast<uint8_t>(found - 256));
            address = static_cast<uint16_t>(address + 2);
            continue;
        }
        const std::string tmpl = opcodenames[found];
        out.push_back(static_cast<uint8_t>(found));
        if (relative) {
            size_t at = tmpl.find("nn");
            int target = hexvalue(piece.substr(at, 4));
            int displacement = target - (address + 2);
            if (displacement < -128 || displacement > 127) {
                error = "jump out of range: " + piece;
                return {};
            }
            out.push_back(static_cast<uint8_t>(displacement));
            address = static_cast<uint16_t>(address + 2);
            continue;
        }
        size_t at = tmpl.find("nn");
        if (at != std::string::npos && tmpl.compare(at, 4, "nnnn") == 0) {
            int value = std::max(hexvalue(piece.substr(at, 4)), 0);
            out.push_back(static_cast<uint8_t>(value));
            out.push_back(static_cast<uint8_t>(value >> 8));
        } else if (at != std::string::npos) {
            std::string digits = piece.substr(at, 2);
            if (digits[0] == '@')
                fixups.push_back({out.size(), digits[1]});
            out.push_back(static_cast<uint8_t>(std::max(hexvalue(digits), 0)));
        }
        address = static_cast<uint16_t>(address + (at == std::string::npos ? 1 : tmpl.compare(at, 4, "nnnn") == 0 ? 3 : 2));
    }
    for (const tfixup& fix : fixups) {
        std::string name = std::string("@") + fix.label;
        for (auto it = labels.rbegin(); it != labels.rend(); ++it)
            if (it->first == name) {
                out[fix.position] = static_cast<uint8_t>(it->second - start - static_cast<int>(fix.position + 1));
                break;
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
    auto* mbc = dynamic_cast<tcartmbcbase*>(gb.cart.get());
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
    int sum = 0;
    for (uint16_t i = 0x134; i <= 0x14C; i++)
        sum += view.read(i);
    pokebyte(0x14D, static_cast<uint8_t>((0xE7 - sum) & 0xFF));
    auto* mbc = dynamic_cast<tcartmbcbase*>(core.gb->cart.get());
    if (!mbc)
        return;
    uint16_t total = 0;
    for (int32_t i = 0; i < mbc->romsize && i < static_cast<int32_t>(mbc->rom.size()); i++)
        if (i != 0x14E && i != 0x14F)
            total = static_cast<uint16_t>(total + mbc->rom[static_cast<size_t>(i)]);
    pokebyte(0x14E, static_cast<uint8_t>(total >> 8));
    pokebyte(0x14F, static_cast<uint8_t>(total));
}

// Each file is written whole beside the old one and renamed over it: a
// failure (a full disk) leaves the old file as it was.
void tmemoryeditor::saverom(const std::string& path)
{
    auto* mbc = dynamic_cast<tcartmbcbase*>(core.gb->cart.get());
    if (!mbc)
        throw std::runtime_error("only a cartridge ROM image can be saved");
    size_t size = std::min<size_t>(size_t(std::max(mbc->romsize, 0)), mbc->rom.size());
    replacefileorthrow(path, std::string_view(reinterpret_cast<const char*>(mbc->rom.data()), size));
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
    std::string wanted = upper(text);
    int32_t count = static_cast<int32_t>(lines.size());
    int32_t start = fromline < 0 ? 0 : fromline;
    for (int32_t step = 1; step < count; step++) {
        int32_t line = (start + step) % count;
        if (upper(view.linetext(line)).find(wanted) != std::string::npos)
            return line;
    }
    return -1;
}
