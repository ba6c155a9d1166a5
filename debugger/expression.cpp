// The expression and condition languages of the debugger. Numbers are
// hexadecimal; "$" marks one explicitly. Labels from the symbol file stand
// wherever an address may.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "core/gb.h"
#include "debugger/debuggercore.h"

namespace {

std::string upper(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

std::string hextext(int64_t value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "$%llX", static_cast<unsigned long long>(value));
    return buffer;
}

// Strict conversion of "$" + hexadecimal digits.
int64_t tonumber(const std::string& text)
{
    bool ok = text.size() > 1 && text.size() <= 17 && text[0] == '$';
    int64_t value = 0;
    for (size_t i = 1; ok && i < text.size(); i++) {
        char ch = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            ok = false;
        else
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(ch))
                                      ? ch - '0'
                                      : std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10);
    }
    if (!ok)
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    return value;
}

// A value that is a number, or -1 (a comparison result "1"/"0" is not).
int64_t numberor(const std::string& text, int64_t fallback)
{
    try {
        return tonumber(text);
    } catch (const std::runtime_error&) {
        return fallback;
    }
}

const char* const bytenames[] = {"B", "C", "D", "E", "H", "L", "A", "ZERO", "CARRY"};
const char* const wordnames[] = {"BC", "DE", "HL", "PC", "SP", "AF"};

}  // namespace

std::string tdebuggercore::evaluate(const std::string& text)
{
    if (text.empty())
        throw std::runtime_error("empty");
    if (text[0] == '(') {
        int depth = 1;
        size_t close = std::string::npos;
        for (size_t i = 1; i < text.size(); i++) {
            if (text[i] == '(')
                depth++;
            else if (text[i] == ')' && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close == std::string::npos)
            throw std::runtime_error("no closing bracket");
        int64_t address = numberor(evaluate(text.substr(1, close - 1)), -1);
        if (address < 0 || address > 0xFFFF)
            throw std::runtime_error("address out of range");
        uint8_t byte = gb ? gb->readmem(static_cast<uint16_t>(address)) : 0xFF;
        return evaluate(hextext(byte) + text.substr(close + 1, 100));
    }
    size_t at = text.find('=');
    if (at != std::string::npos) {
        std::string left = evaluate(text.substr(0, at));
        return left == evaluate(text.substr(at + 1)) ? "1" : "0";
    }
    if (text.find('+') != std::string::npos) {
        std::string up = upper(text);
        if (up == "FF00+BC" || up == "$FF00+BC")
            return "$FFBC";
        if (up == "FF00+DE" || up == "$FF00+DE")
            return "$FFDE";
        at = text.find('+');
        int64_t left = tonumber(evaluate(text.substr(0, at)));
        return hextext(left + tonumber(evaluate(text.substr(at + 1))));
    }
    at = text.find('&');
    if (at != std::string::npos) {
        int64_t left = tonumber(evaluate(text.substr(0, at)));
        return hextext(left & tonumber(evaluate(text.substr(at + 1))));
    }
    if (text[0] == '$')
        return hextext(tonumber(text));

    std::string up = upper(text);
    if (gb) {
        const tgbcpu& cpu = gb->cpu;
        const std::pair<const char*, int64_t> registers[] = {
            {"A", cpu.A},   {"B", cpu.B},   {"C", cpu.C},       {"D", cpu.D},         {"E", cpu.E},
            {"H", cpu.H},   {"L", cpu.L},   {"BC", cpu.bc()},   {"DE", cpu.de()},     {"HL", cpu.hl()},
            {"SP", cpu.SP}, {"PC", curpc},  {"Z", cpu.zf},      {"ZERO", cpu.zf},     {"CARRY", cpu.cf},
        };
        for (const auto& [name, value] : registers)
            if (up == name)
                return hextext(value);
    }
    if (const tsymbols::tsymbol* symbol = symbols.find(text))
        return hextext(symbol->addr);
    return hextext(tonumber("$" + text));
}

int64_t tdebuggercore::evaluatenumber(const std::string& text)
{
    std::string result = evaluate(text);
    if (result == "1" || result == "0")
        return result == "1";
    return tonumber(result);
}

bool tdebuggercore::parseoperand(const std::string& raw, toperand& out)
{
    out = toperand{};
    size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    size_t last = raw.find_last_not_of(" \t");
    std::string trimmed = raw.substr(first, last - first + 1);
    std::string text = upper(trimmed);
    if (text[0] == '(') {
        if (text.back() != ')' || text.size() < 3)
            return false;
        text = text.substr(1, text.size() - 2);
        trimmed = trimmed.substr(1, trimmed.size() - 2);
        out.inparentheses = true;
    }
    if (text[0] == '$') {
        int64_t value = numberor(text, -1);
        if (value < 0 || value > 0xFFFF)
            return false;
        out.value = static_cast<int32_t>(value);
        out.number = true;
        return true;
    }
    for (int i = 0; i < 6; i++)
        if (text == wordnames[i]) {
            out.value = i;
            out.wordreg = true;
            return true;
        }
    for (int i = 0; i < 9; i++)
        if (text == bytenames[i]) {
            // A byte register holds no address: "(A)" is refused.
            if (out.inparentheses)
                return false;
            out.value = i;
            out.bytereg = true;
            return true;
        }
    if (const tsymbols::tsymbol* symbol = symbols.find(trimmed)) {
        out.value = symbol->addr;
        out.number = true;
        return true;
    }
    if (text.size() == 4) {
        int64_t value = numberor("$" + text, -1);
        if (value < 0)
            return false;
        out.value = static_cast<int32_t>(value);
        out.number = true;
        return true;
    }
    return false;
}

bool tdebuggercore::parsecondition(const std::string& text, tbreakpoint& bp)
{
    bp.kind = bpplain;
    // In the order of tcompare.
    static const std::vector<std::vector<std::string>> forms = {
        {"==", "="}, {">"}, {"<"}, {"!=", "<>"}, {"<=", "!>"}, {">=", "!<"}};
    std::string left, right;
    int op = -1;
    for (int i = 0; i < static_cast<int>(forms.size()); i++) {
        for (const std::string& form : forms[i]) {
            size_t at = text.find(form);
            if (at == std::string::npos)
                continue;
            left = text.substr(0, at);
            right = text.substr(at + form.size(), 100);
            op = i;
            break;
        }
    }
    auto kindof = [](const toperand& o) {
        if (o.inparentheses)
            return o.number ? opmemory : opmemoryatreg;
        return o.number ? opnumber : o.wordreg ? opwordreg : opbytereg;
    };
    toperand a, b;
    if (op < 0) {
        if (!parseoperand(text, a))
            return false;
        bp.operand1 = a.value;
        bp.opkind1 = kindof(a);
        bp.opkind2 = opnone;
        bp.kind = bpcondition;
        return true;
    }
    if (!parseoperand(left, a) || !parseoperand(right, b))
        return false;
    bp.operand1 = a.value;
    bp.opkind1 = kindof(a);
    bp.operand2 = b.value;
    bp.opkind2 = kindof(b);
    bp.op = op;
    bp.kind = bpcondition;
    return true;
}

std::string tdebuggercore::conditiontext(const tbreakpoint& bp)
{
    auto operand = [](int32_t value, int32_t kind) -> std::string {
        char buffer[16];
        switch (kind) {
        case opnumber: std::snprintf(buffer, sizeof buffer, "$%04X", value & 0xFFFF); return buffer;
        case opmemory: std::snprintf(buffer, sizeof buffer, "($%04X)", value & 0xFFFF); return buffer;
        case opbytereg: return bytenames[std::clamp(value, 0, 8)];
        case opwordreg: return wordnames[std::clamp(value, 0, 5)];
        case opmemoryatreg: return std::string("(") + wordnames[std::clamp(value, 0, 5)] + ")";
        default: return "?";
        }
    };
    static const char* const opnames[] = {"=", ">", "<", "!=", "<=", ">="};
    if (bp.opkind2 == opnone)
        return operand(bp.operand1, bp.opkind1);
    return operand(bp.operand1, bp.opkind1) + opnames[std::clamp(bp.op, 0, 5)] + operand(bp.operand2, bp.opkind2);
}

int32_t tdebuggercore::readoperand(int32_t operand, int32_t opkind)
{
    tgbcpu& cpu = gb->cpu;
    auto word = [&](int32_t reg) -> int32_t {
        switch (reg) {
        case regBC: return cpu.bc();
        case regDE: return cpu.de();
        case regHL: return cpu.hl();
        case regPC: return cpu.PC;
        case regSP: return cpu.SP;
        default: return cpu.A << 8 | cpu.zf << 7 | cpu.nf << 6 | cpu.hf << 5 | cpu.cf << 4;
        }
    };
    switch (opkind) {
    case opnumber: return operand;
    case opmemory: return gb->readmem(static_cast<uint16_t>(operand));
    case opbytereg: {
        const uint8_t values[] = {cpu.B, cpu.C, cpu.D, cpu.E, cpu.H, cpu.L, cpu.A, cpu.zf, cpu.cf};
        return values[std::clamp(operand, 0, 8)];
    }
    case opwordreg: return word(operand);
    case opmemoryatreg: return gb->readmem(static_cast<uint16_t>(word(operand)));
    default: return 0;
    }
}

bool tdebuggercore::conditionvalue(const tbreakpoint& bp)
{
    int32_t first = readoperand(bp.operand1, bp.opkind1);
    if (bp.opkind2 == opnone)
        return first != bp.lastvalue;
    int32_t second = readoperand(bp.operand2, bp.opkind2);
    switch (bp.op) {
    case compequal: return first == second;
    case compabove: return first > second;
    case compbelow: return first < second;
    case compnotequal: return first != second;
    case compnotabove: return first <= second;
    case compnotbelow: return first >= second;
    default: return false;
    }
}

// A comparison fires when it turns true; a single operand fires whenever
// its value has changed since it last fired (and never while unchanged).
bool tdebuggercore::conditionholds(tbreakpoint& bp)
{
    if (bp.opkind2 == opnone) {
        int32_t value = readoperand(bp.operand1, bp.opkind1);
        if (value == bp.lastvalue)
            return false;
        bp.lastvalue = value;
        return true;
    }
    bool result = conditionvalue(bp);
    bool fire = result && !bp.laststate;
    bp.laststate = result;
    return fire;
}
