/*
 * The cartridge for an empty slot, plus the page-table wiring every mapper inherits: the virtuals
 * do nothing or read 0xFF, and reset sets ROM pages 0-7 and RAM pages 10 and 11 to null, so reads
 * go through romreader or ramreader back to this object's readrom or readram.
 */
#include "cart/cart.h"

tcart::~tcart()
{
    // A cartridge that no machine has adopted has no table, so there is nothing to clear.
    if (!pages)
        return;
    // Emptied on destruction so that no page keeps a pointer into this object or its buffers.
    for (int page : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11})
        pages[page] = tpage{};
}

int32_t tcart::bankof(uint16_t) { return 0; }
void tcart::mapbank0() {}
void tcart::savestate(const tblockwriter&, const tintwriter&) {}
void tcart::loadchunk(const tchunk&) {}
bool tcart::isstandardwrite(uint16_t, uint8_t) { return false; }
void tcart::setfilebase(const std::string& path) { filebase = path; }
void tcart::loadbattery() {}
void tcart::savebattery() {}
void tcart::secondtick() {}
std::string tcart::mappername() { return "(no_cart)"; }
void tcart::writerom(uint16_t, uint8_t) {}
void tcart::writeram(uint16_t, uint8_t) {}
uint8_t tcart::readrom(uint16_t) { return 0xFF; }
uint8_t tcart::readram(uint16_t) { return 0xFF; }

void tcart::reset()
{
    for (int page = 0; page < 8; page++)
        setpage(page, nullptr);
    setpage(10, nullptr);
    setpage(11, nullptr);
}

void tcart::setpage(int page, uint8_t* data)
{
    if (!pages)
        return;
    pages[page].data = data;
    // Pages below 8 are the ROM window and the others RAM, which picks the handler used when data
    // is null.
    pages[page].readcb = page < 8 ? &tcart::romreader : &tcart::ramreader;
    pages[page].obj = this;
}

uint8_t tcart::romreader(void* obj, uint16_t address)
{
    return static_cast<tcart*>(obj)->readrom(address);
}

uint8_t tcart::ramreader(void* obj, uint16_t address)
{
    return static_cast<tcart*>(obj)->readram(address);
}
