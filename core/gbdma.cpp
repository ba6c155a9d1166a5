// OAM DMA and the GBC's VRAM DMA.
#include "core/gb.h"

void tgb::oamdma(uint8_t value)
{
    DMA = value;
    bool saved = oaminacc;
    oaminacc = false;
    if (value < 0xE0 || !gbchw) {
        int source = (value >= 0xE0 ? value - 0x20 : value) << 8;
        for (int i = 0; i < 160; i++)
            writemem(static_cast<uint16_t>(0xFE00 + i), readmem(static_cast<uint16_t>(source + i)));
    } else {
        for (int i = 0; i < 160; i++)
            writemem(static_cast<uint16_t>(0xFE00 + i), 0xFF);
    }
    oaminacc = saved;
}

static bool invram(uint16_t address) { return address >= 0x8000 && address < 0xA000; }

void tgb::writehdma5(uint8_t value)
{
    if (HDMA5 >= 0) {  // an HBlank DMA is running
        if (!(value & 0x80)) {
            HDMA5 = static_cast<int8_t>(HDMA5 | 0x80);
            return;
        }
    } else if (!(value & 0x80)) {
        // General-purpose DMA: all at once, the CPU waits.
        int length = ((value & 0x7F) + 1) * 16;
        hdmasrc &= 0xFFF0;
        hdmadst &= 0xFFF0;
        uint8_t substitute = invram(hdmasrc) ? 0x3E : 0x0F;
        int counter = 3;
        for (int i = 0; i < length; i++) {
            hdmadst = static_cast<uint16_t>((hdmadst & 0x1FFF) | 0x8000);
            if (invram(hdmasrc))
                counter--;
            uint8_t byte = counter == 3 ? readmem(hdmasrc) : counter >= 1 ? substitute : 0xFF;
            writemem(hdmadst, byte);
            hdmasrc++;
            hdmadst++;
        }
        HDMA5 = -1;
        hdmadst &= 0x1FF0;
        advance(length);
        return;
    }
    HDMA5 = static_cast<int8_t>(value & 0x7F);
    if (value == 0x80) {
        if ((STAT & 3) == 3) {
            // Let the end of pixel transfer happen right after this
            // instruction; the block is copied there.
            hdmacut = true;
            vidtime = -1;
        } else {
            hdmablock();
        }
    }
}

void tgb::hdmablock()
{
    if (!gbcmode || HDMA5 < 0)
        return;
    hdmasrc &= 0xFFF0;
    hdmadst = static_cast<uint16_t>((hdmadst & 0x1FF0) | 0x8000);
    for (int i = 0; i < 16; i++)
        writemem(static_cast<uint16_t>(hdmadst + i), readmem(static_cast<uint16_t>(hdmasrc + i)));
    hdmasrc = static_cast<uint16_t>(hdmasrc + 16);
    hdmadst = static_cast<uint16_t>((hdmadst + 16) & 0x1FF0);
    HDMA5 = static_cast<int8_t>(HDMA5 - 1);
    advance(16);
}
