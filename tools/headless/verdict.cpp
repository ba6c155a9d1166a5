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

// Result block: 0xA001-0xA003 hold DE B0 61 and 0xA000 the status, 0x80
// while running, else the result code (0 = passed).
static tverdictresult memoryverdict(tgb& machine)
{
    if (machine.readmem(0xA001) != 0xDE || machine.readmem(0xA002) != 0xB0 || machine.readmem(0xA003) != 0x61)
        return tverdictresult::none;
    uint8_t status = machine.readmem(0xA000);
    if (status == 0x80)
        return tverdictresult::none;
    return status == 0 ? tverdictresult::pass : tverdictresult::fail;
}

tverdictresult tverdict::check(tgb& machine)
{
    if (fromserial != tverdictresult::none)
        return fromserial;
    tverdictresult result = registerverdict(machine.cpu);
    if (result != tverdictresult::none)
        return result;
    return memoryverdict(machine);
}
