#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/page.h"

// Writers handed to a cartridge's savestate: a named block and a named
// 32-bit integer.
using tblockwriter = std::function<void(const std::string& name, const void* data, int32_t size)>;
using tintwriter = std::function<void(const std::string& name, int32_t value)>;

// One save-state chunk read back: its name and bytes.
struct tchunk {
    std::string name;
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

// The cartridge interface. The object of this class itself stands for "no
// cartridge inserted": ROM and RAM read 0xFF and writes do nothing. Mapper
// classes derive from it. The virtual operations are in slot order.
class tcart {
public:
    tcart() = default;
    tcart(const tcart&) = delete;
    tcart& operator=(const tcart&) = delete;
    virtual ~tcart();

    virtual int32_t bankof(uint16_t address);
    virtual void mapbank0();
    virtual void savestate(const tblockwriter& block, const tintwriter& integer);
    virtual void loadchunk(const tchunk& chunk);
    virtual bool isstandardwrite(uint16_t address, uint8_t value);
    virtual void setfilebase(const std::string& path);
    // Throws std::runtime_error naming the file when it exists but cannot be
    // read; such a file is then never overwritten by savebattery.
    virtual void loadbattery();
    // Throws std::runtime_error naming the file when it cannot be written.
    // Something the user should know that is no failure goes to batterynote.
    virtual void savebattery();
    virtual void secondtick();
    virtual std::string mappername();
    virtual void writerom(uint16_t address, uint8_t value);
    virtual void writeram(uint16_t address, uint8_t value);
    virtual uint8_t readrom(uint16_t address);
    virtual uint8_t readram(uint16_t address);
    virtual void reset();

    // The machine's page table; set by the machine when it adopts the
    // cartridge and again before every reset.
    tpage* pages = nullptr;
    std::string filebase;
    std::string batterynote;
    // Time units (1/2097152 s) until the next secondtick. The machine counts
    // it down with all emulated time, so the cartridge's clock keeps its own
    // time base whatever the program does to the divider.
    int32_t tickcountdown = secondunits;
    static constexpr int32_t secondunits = 2097152;

protected:
    // Fills one page entry: a direct pointer to the page's first byte, or
    // null so that reads go to readrom/readram.
    void setpage(int page, uint8_t* data);
    static uint8_t romreader(void* obj, uint16_t address);
    static uint8_t ramreader(void* obj, uint16_t address);
};
