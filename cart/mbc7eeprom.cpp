#include "cart/mbc7eeprom.h"

namespace {

enum : int32_t { idle, readopcode, readaddress, readdata, readout, writepending };
enum : int32_t { opextended, opwrite, opread, operase };

constexpr int eepromwords = 256;

void storeword(uint8_t* words, uint32_t address, uint32_t value)
{
    words[2 * (address & 0xFF)] = uint8_t(value >> 8);
    words[2 * (address & 0xFF) + 1] = uint8_t(value);
}

uint32_t loadword(const uint8_t* words, uint32_t address)
{
    return uint32_t(words[2 * (address & 0xFF)]) << 8 | words[2 * (address & 0xFF) + 1];
}

void fillwords(uint8_t* words, uint32_t value)
{
    for (int n = 0; n < eepromwords; n++)
        storeword(words, uint32_t(n), value);
}

}  // namespace

void tmbc7eeprom::writepins(uint8_t value, uint8_t* words)
{
    int32_t cs = (value >> 7) & 1, clk = (value >> 6) & 1, di = (value >> 1) & 1;
    if (!chipselect && cs)
        chipselectrising(words);
    if (!clock && clk)
        clockrising(di, words);
    if (clock && !clk && eepromstate == readout)
        clockfalling();
    chipselect = cs;
    clock = clk;
}

void tmbc7eeprom::chipselectrising(uint8_t* words)
{
    if (eepromstate == writepending) {
        // The programming cycle runs while chip select is low.
        if (eepromwe)
            storeword(words, address, eepromsr);
        eepromstate = idle;
        eepromdo = 1;
    } else {
        waitstart = 1;
        eepromstate = idle;
    }
}

void tmbc7eeprom::clockrising(int32_t di, uint8_t* words)
{
    if (waitstart) {
        if (di) {
            waitstart = 0;
            bitcount = 0;
            eepromstate = readopcode;
        }
        return;
    }
    switch (eepromstate) {
    case readopcode:
        shiftin(di);
        if (++bitcount == 2) {
            opcode = int32_t(eepromsr & 3);
            bitcount = 0;
            eepromstate = readaddress;
        }
        break;
    case readaddress:
        shiftin(di);
        if (++bitcount == 8) {
            address = eepromsr & 0xFF;
            bitcount = 0;
            eepromstate = readdata;
            // Write enable and disable take no data.
            if (opcode == opextended && (address >> 6) == 0) {
                eepromwe = 0;
                eepromstate = idle;
            } else if (opcode == opextended && (address >> 6) == 3) {
                eepromwe = 1;
                eepromstate = idle;
            }
        }
        break;
    case readdata:
        shiftin(di);
        bitcount++;
        if (opcode == opread) {
            eepromstate = readout;
            bitcount = 0;
            eepromsr = loadword(words, address);
        } else if (bitcount == 16) {
            bitcount = 0;
            eepromstate = writepending;
            if (opcode == opwrite) {
                eepromdo = 0;
            } else if (opcode == operase) {
                eepromdo = 0;
                eepromsr = 0xFFFF;
            } else if ((address >> 6) == 1) {
                if (eepromwe)
                    fillwords(words, eepromsr);
            } else if ((address >> 6) == 2) {
                if (eepromwe)
                    fillwords(words, 0xFFFF);
                // Keeps the word stored at the next chip select erased too.
                eepromsr = 0xFFFF;
            }
        }
        break;
    }
}

void tmbc7eeprom::clockfalling()
{
    eepromdo = int32_t((eepromsr >> 15) & 1);
    eepromsr = (eepromsr << 1) & 0xFFFF;
    if (++bitcount == 16) {
        bitcount = 0;
        eepromstate = idle;
    }
}
