#pragma once
#include <cstdint>

// One 4 KiB page of the CPU's read map. Either `data` points at the byte for
// the page's first address (so address A reads data[A & 0xFFF]), or, when
// `data` is null, `readcb` is called with the full 16-bit address on `obj`.
// Writes never go through the page table.
using treadcb = uint8_t (*)(void* obj, uint16_t address);

struct tpage {
    uint8_t* data = nullptr;
    treadcb readcb = nullptr;
    void* obj = nullptr;
};

constexpr int pagecount = 16;

inline uint8_t readpage(const tpage* pages, uint16_t address)
{
    const tpage& p = pages[address >> 12];
    if (p.data)
        return p.data[address & 0x0FFF];
    return p.readcb(p.obj, address);
}
