#pragma once
// A CPU on 64 KiB of flat RAM. Opcode and operand fetches come straight from
// the page table; every other access goes through the bus callbacks, which
// log it together with the budget at that moment.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/gbcpu.h"

struct tbusaccess {
    char kind;  // 'r' or 'w'
    uint16_t address;
    uint8_t value;
    int32_t budget;

    bool operator==(const tbusaccess&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const tbusaccess& a)
{
    return os << a.kind << " " << std::hex << a.address << "=" << int(a.value) << std::dec
              << " @" << a.budget;
}

class CpuTest : public ::testing::Test {
protected:
    std::array<uint8_t, 0x10000> mem{};
    std::array<tpage, pagecount> pages{};
    std::vector<tbusaccess> log;
    int stops = 0;
    int undefineds = 0;
    uint16_t breakaddress = 0;  // a write here sets breakout (0: never)
    tgbcpu cpu;

    // Also used inside table-driven tests to start each case afresh.
    void SetUp() override
    {
        cpu = tgbcpu{};
        mem.fill(0);
        log.clear();
        stops = 0;
        undefineds = 0;
        breakaddress = 0;
        for (int i = 0; i < pagecount; i++)
            pages[i].data = mem.data() + i * 0x1000;
        cpu.pages = pages.data();
        cpu.onread = read;
        cpu.onwrite = write;
        cpu.onstop = stop;
        cpu.onundefined = undefined;
        cpu.busobj = this;
        cpu.PC = 0x0100;
        cpu.SP = 0xD000;
    }

    // Places code at PC.
    void load(std::initializer_list<uint8_t> code)
    {
        uint16_t a = cpu.PC;
        for (uint8_t b : code)
            mem[a++] = b;
    }

    // One runcpu call with the given budget; returns the clocks it consumed.
    int32_t run(int32_t budget)
    {
        cpu.budget = budget;
        runcpu(cpu);
        return budget - cpu.budget;
    }

    void setflags(int z, int n, int h, int c)
    {
        cpu.zf = z;
        cpu.nf = n;
        cpu.hf = h;
        cpu.cf = c;
    }

private:
    static uint8_t read(void* obj, uint16_t address)
    {
        auto& t = *static_cast<CpuTest*>(obj);
        t.log.push_back({'r', address, t.mem[address], t.cpu.budget});
        return t.mem[address];
    }

    static void write(void* obj, uint16_t address, uint8_t value)
    {
        auto& t = *static_cast<CpuTest*>(obj);
        t.log.push_back({'w', address, value, t.cpu.budget});
        t.mem[address] = value;
        if (t.breakaddress && address == t.breakaddress)
            t.cpu.breakout = true;
    }

    static void stop(void* obj) { static_cast<CpuTest*>(obj)->stops++; }
    static void undefined(void* obj) { static_cast<CpuTest*>(obj)->undefineds++; }
};
