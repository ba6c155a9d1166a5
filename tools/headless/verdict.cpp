#include "tools/headless/verdict.h"

#include "core/gb.h"

void tverdict::serialbyte(uint8_t byte)
{
    text.push_back(static_cast<char>(byte));
    if (fromserial != tverdictresult::none)
        return;
    if (text.find("Passed") != std::string::npos)
        fromserial = tverdictresult::pass;
    else if (text.find("Failed") != std::string::npos)
        fromserial = tverdictresult::fail;
}

static tverdictresult registerverdict(const tgbcpu& cpu)
{
    if (cpu.B == 3 && cpu.C == 5 && cpu.D == 8 && cpu.E == 13 && cpu.H == 21 && cpu.L == 34)
        return tverdictresult::pass;
    if (cpu.B == 0x42 && cpu.C == 0x42 && cpu.D == 0x42 && cpu.E == 0x42 && cpu.H == 0x42 && cpu.L == 0x42)
        return tverdictresult::fail;
    return tverdictresult::none;
}

void tverdict::resultwrite(uint16_t address, uint8_t value)
{
    if (address >= 0xA000 && address < 0xA004)
        resultblock[address - 0xA000] = value;
}

// Result block: 0xA001-0xA003 hold DE B0 61 and 0xA000 the status, 0x80
// while running, else the result code (0 = passed).
static tverdictresult memoryverdict(const uint8_t* block)
{
    if (block[1] != 0xDE || block[2] != 0xB0 || block[3] != 0x61 || block[0] == 0x80)
        return tverdictresult::none;
    return block[0] == 0 ? tverdictresult::pass : tverdictresult::fail;
}

// Test programs that report through registers end in the loop
// LD B,B; NOP; JR -3. Once there, anything but the pass registers fails.
static bool stoppedonmarker(tgb& machine)
{
    static constexpr uint8_t loop[4] = {0x40, 0x00, 0x18, 0xFD};
    for (int back = 0; back < 4; back++) {
        uint16_t start = static_cast<uint16_t>(machine.cpu.PC - back);
        bool match = true;
        for (int i = 0; i < 4 && match; i++)
            match = machine.readmem(static_cast<uint16_t>(start + i)) == loop[i];
        if (match)
            return true;
    }
    return false;
}

tverdictresult tverdict::check(tgb& machine)
{
    if (fromserial != tverdictresult::none)
        return fromserial;
    tverdictresult result = registerverdict(machine.cpu);
    if (result != tverdictresult::none)
        return result;
    if (stoppedonmarker(machine))
        return tverdictresult::fail;
    return memoryverdict(resultblock);
}
