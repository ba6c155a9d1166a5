#pragma once
#include <cstdint>

#include "cart/cart.h"

struct tsoundchannel {
    int32_t length = 0;
    int32_t envtimer = 0;
    int32_t volume = 0;
    int32_t freq = 0;
    uint8_t enabled = 0;
    uint8_t lengthenable = 0;
    uint8_t nrx1 = 0;
    uint8_t nrx2 = 0;
    uint8_t envdone = 0;
    uint8_t envzero = 0;
};

// The sound hardware's registers and slow clocks as the program sees them.
// Sample synthesis derives from this class.
class tgbsound {
public:
    virtual ~tgbsound() = default;

    virtual void startoutput();
    virtual void catchup();
    virtual void clearunderrun();
    virtual void trigger(int channel);

    uint8_t readreg(int offset);
    void writereg(int offset, uint8_t value);
    uint8_t readwave(int index);
    void writewave(int index, uint8_t value);
    void framestep(int32_t step);
    void reset();

    int32_t fsstep = 0;
    int32_t pendingunits = 0;
    int32_t sweeptimer = 0;
    int32_t sweepshadow = 0;
    uint8_t nr10 = 0;
    uint8_t nr43 = 0;
    uint8_t nr50 = 0;
    uint8_t nr51 = 0;
    uint8_t chanbits = 0;
    bool waveon = false;
    bool power = false;
    bool gbchw = false;
    bool sgbhw = false;
    uint8_t wavecpu[16] = {};
    uint8_t waveplay[16] = {};
    tsoundchannel chan[4];

private:
    // Raw register bytes until the channel logic is in place.
    uint8_t regs[0x30] = {};
};
