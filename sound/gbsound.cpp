#include "sound/gbsound.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "frontend/random.h"

namespace {

constexpr int nr50offset = 0x24;
constexpr int nr51offset = 0x25;
constexpr int nr52offset = 0x26;
constexpr int st1size = 29;
constexpr int chrecordsize = 22;

// The DMG's wave RAM powers up as bands of 0x00 and 0xFF with a third of
// the bits flipped at random, as work RAM does.
void noisefill(uint8_t* block, int n, int a, int b, int c, int d)
{
    for (int e = 0; e < n; ++e) {
        int g = d >= 3 ? (e >> (d - 3)) & 1 : 0;
        auto value = static_cast<uint8_t>(g ? a - 1 : -a);
        uint32_t p = g ? b : c;
        uint32_t low = randomword() & 0xFFFFFF;
        uint32_t high = randomword() & 0xFFFFFF;
        for (int i = 0; i < 4; ++i) {
            if (((low >> (6 * i)) & 63) < p)
                value ^= 1 << i;
            if (((high >> (6 * i)) & 63) < p)
                value ^= 1 << (i + 4);
        }
        block[e] = value;
    }
}

void put32(uint8_t* p, int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t get32(const uint8_t* p)
{
    uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

void checksize(const tchunk& chunk, int32_t size)
{
    if (chunk.size != size)
        throw std::runtime_error("excepted data size " + std::to_string(size) + ", wrong size");
}

}  // namespace

void tgbsound::startoutput() {}
// Without synthesis the elapsed time has no use; dropping it keeps the
// counter from overflowing on long runs.
void tgbsound::catchup() { pendingunits = 0; }
void tgbsound::clearunderrun() {}

void tgbsound::trigger(int channel)
{
    tsoundchannel& ch = chan[channel];
    ch.envdone = 0;
    if (soundhasenvelope[channel]) {
        // With the DAC off (volume 0 and decreasing) a trigger does nothing.
        if ((ch.nrx2 & 0xF8) == 0)
            return;
        ch.volume = ch.nrx2 >> 4;
        ch.envtimer = ch.nrx2 & 7;
        ch.envzero = (ch.nrx2 & 7) == 0;
    }
    if (ch.length == 0)
        ch.length = soundlengthmax[channel];
    setenabled(channel, true);
    if (channel == 0) {
        sweepshadow = ch.freq;
        sweeptimer = (nr10 >> 4) & 7;
    }
}

void tgbsound::setenabled(int channel, bool on)
{
    chan[channel].enabled = on;
    if (on)
        chanbits |= 1 << channel;
    else
        chanbits &= ~(1 << channel);
    // While the wave channel plays, the CPU sees whatever byte the channel
    // happens to fetch; random bytes stand in for that. Playback keeps the
    // real samples in waveplay.
    if (channel == 2 && on)
        for (uint8_t& b : wavecpu)
            b = static_cast<uint8_t>(randomword() % 255);
}

void tgbsound::setpower(bool on)
{
    if (on == power)
        return;
    power = on;
    for (tsoundchannel& ch : chan) {
        ch = tsoundchannel{};
        ch.freq = 2047;
    }
    nr50 = nr51 = 0;
    sweeptimer = sweepshadow = 0;
}

// Registers come in groups of five per channel (NRx0-NRx4) from 0x10 to
// 0x23; the three control registers follow.
uint8_t tgbsound::readreg(int offset)
{
    if (offset >= 0x10 && offset < nr50offset)
        return readchannelreg((offset - 0x10) / 5, (offset - 0x10) % 5);
    switch (offset) {
    case nr50offset:
        return nr50;
    case nr51offset:
        return nr51;
    case nr52offset: {
        uint8_t value = (power ? 0x80 : 0) | 0x70;
        for (int c = 0; c < 4; ++c)
            if (chan[c].enabled)
                value |= 1 << c;
        return value;
    }
    default:
        return 0xFF;
    }
}

uint8_t tgbsound::readchannelreg(int channel, int reg)
{
    const tsoundchannel& ch = chan[channel];
    switch (reg) {
    case 0:
        if (channel == 0)
            return nr10 | 0x80;
        if (channel == 2)
            return (waveon ? 0x80 : 0) | 0x7F;
        return 0xFF;
    case 1:
        if (channel == 3)
            return 0xFF;
        return ch.nrx1 | ((soundlengthmax[channel] - 1) & 0xFF);
    case 2:
        return channel == 2 ? ch.nrx2 | 0x9F : ch.nrx2;
    case 3:
        return channel == 3 ? nr43 : ch.freq & 0xFF;
    default: {
        uint8_t lengthbit = ch.lengthenable ? 0x40 : 0;
        if (channel == 3)
            return lengthbit | 0xBF;
        return (ch.freq >> 8) | lengthbit | 0xB8;
    }
    }
}

void tgbsound::writereg(int offset, uint8_t value)
{
    catchup();
    if (offset >= 0x10 && offset < nr50offset) {
        writechannelreg((offset - 0x10) / 5, (offset - 0x10) % 5, value);
        return;
    }
    switch (offset) {
    case nr50offset:
        nr50 = value;
        break;
    case nr51offset:
        nr51 = value;
        break;
    case nr52offset:
        chanbits = value;
        setpower(value & 0x80);
        break;
    default:
        break;
    }
}

// NR10, NR30, NR32 and NR43 are stored even with the power off; the other
// channel registers only while it is on.
void tgbsound::writechannelreg(int channel, int reg, uint8_t value)
{
    tsoundchannel& ch = chan[channel];
    switch (reg) {
    case 0:
        if (channel == 0) {
            nr10 = value;
        } else if (channel == 2) {
            if (!(value & 0x80))
                setenabled(2, false);
            waveon = value & 0x80;
        }
        break;
    case 1:
        if (power)
            writelength(channel, value);
        break;
    case 2:
        if (channel == 2)
            ch.nrx2 = value;
        else if (power)
            writeenvelope(channel, value);
        break;
    case 3:
        if (channel == 3)
            nr43 = value;
        else if (power)
            ch.freq = (ch.freq & 0x700) | value;
        break;
    default:
        if (power)
            writecontrol(channel, value);
        break;
    }
}

void tgbsound::writelength(int channel, uint8_t value)
{
    int32_t max = soundlengthmax[channel];
    chan[channel].nrx1 = value;
    chan[channel].length = max - (value & (max - 1));
}

// Writing the envelope register of a playing channel nudges its volume the
// way the hardware's envelope counter does ("zombie mode"), which some
// players use to change the volume without a restart.
void tgbsound::writeenvelope(int channel, uint8_t value)
{
    tsoundchannel& ch = chan[channel];
    uint8_t old = ch.nrx2;
    ch.nrx2 = value;
    if ((value >> 4) == 0) {
        ch.volume = 0;
        setenabled(channel, false);
        return;
    }
    if (value & 7)
        ch.envzero = false;
    if (!ch.enabled)
        return;
    int32_t step = ch.envzero ? 1 : ((old ^ value) & 8) ? 4 : 2;
    ch.volume = (ch.volume + step) & 15;
}

void tgbsound::writecontrol(int channel, uint8_t value)
{
    tsoundchannel& ch = chan[channel];
    ch.lengthenable = (value >> 6) & 1;
    if (channel != 3)
        ch.freq = (ch.freq & 0xFF) | (value & 7) << 8;
    if ((value & 0x80) && (channel != 2 || waveon))
        trigger(channel);
}

uint8_t tgbsound::readwave(int index) { return wavecpu[index & 15]; }

void tgbsound::writewave(int index, uint8_t value)
{
    wavecpu[index & 15] = value;
    waveplay[index & 15] = value;
}

void tgbsound::framestep(int32_t step)
{
    fsstep = step;
    catchup();
    clocklengths();
    if ((step & 3) == 0)
        clockenvelopes();
    if ((step & 1) == 0)
        clocksweep();
}

void tgbsound::clocklengths()
{
    for (int c = 0; c < 4; ++c) {
        tsoundchannel& ch = chan[c];
        if (!ch.lengthenable || ch.length <= 0)
            continue;
        if (--ch.length == 0) {
            setenabled(c, false);
            ch.nrx1 &= ~(soundlengthmax[c] - 1);
        }
    }
}

// A period of 0 reloads the timer with 0, so the volume never moves.
void tgbsound::clockenvelopes()
{
    for (int c = 0; c < 4; ++c) {
        tsoundchannel& ch = chan[c];
        if (!soundhasenvelope[c] || ch.envdone)
            continue;
        if (--ch.envtimer == 0) {
            int32_t target = (ch.nrx2 & 8) ? 15 : 0;
            if (ch.volume != target)
                ch.volume += target ? 1 : -1;
            if (ch.volume == target)
                ch.envdone = 1;
        }
        if (ch.envtimer <= 0)
            ch.envtimer = ch.nrx2 & 7;
    }
}

void tgbsound::clocksweep()
{
    int32_t period = (nr10 >> 4) & 7;
    if (period == 0 || !chan[0].enabled)
        return;
    if (--sweeptimer == 0)
        sweepstep();
    if (sweeptimer <= 0)
        sweeptimer = period;
}

// The next frequency is checked one step ahead: a sweep that would leave
// the 11-bit range on its following step stops the channel now.
void tgbsound::sweepstep()
{
    int shift = nr10 & 7;
    bool down = nr10 & 8;
    if (shift == 0) {
        if (!down)
            setenabled(0, false);
        return;
    }
    int32_t delta = sweepshadow >> shift;
    int32_t next = down ? sweepshadow - delta : sweepshadow + delta;
    int32_t after = down ? next - delta : next + delta;
    if (after >= 2048)
        setenabled(0, false);
    else if (next >= 0)
        chan[0].freq = next;
    sweepshadow = next;
}

void tgbsound::reset()
{
    power = false;
    setpower(true);
    if (gbchw || sgbhw) {
        for (int i = 0; i < 16; ++i)
            wavecpu[i] = (i & 1) ? 0xFF : 0x00;
    } else {
        noisefill(wavecpu, 16, 0, 21, 21, 3);
    }
    std::memcpy(waveplay, wavecpu, sizeof waveplay);
    // The boot ROM's chime leaves channel 1 running (silently) on DMG and
    // GBC; the SGB's boot code does not play it.
    if (!sgbhw) {
        setenabled(0, true);
        chan[0].envdone = 1;
    }
    nr10 = 0x80;
    nr43 = 0;
    nr50 = 0x77;
    nr51 = 0xF3;
    chanbits = 0xF1;
    waveon = false;
    chan[0].nrx1 = 0xBF;
    chan[0].nrx2 = 0xF3;
    for (int c = 0; c < 3; ++c)
        chan[c].freq = 2047;
    fsstep = 0;
    pendingunits = 0;
}

void tgbsound::savechunks(const tblockwriter& block)
{
    uint8_t st[st1size] = {};
    put32(st + 0, fsstep);
    put32(st + 8, pendingunits);
    put32(st + 12, sweeptimer);
    put32(st + 16, sweepshadow);
    const uint8_t flags[] = {nr10, nr43, nr50, nr51, chanbits, waveon, power, gbchw, sgbhw};
    std::memcpy(st + 20, flags, sizeof flags);
    block("s_st1", st, st1size);

    uint8_t ch[4 * chrecordsize];
    for (int c = 0; c < 4; ++c) {
        uint8_t* p = ch + c * chrecordsize;
        const tsoundchannel& s = chan[c];
        put32(p + 0, s.length);
        put32(p + 4, s.envtimer);
        put32(p + 8, s.volume);
        put32(p + 12, s.freq);
        const uint8_t bytes[] = {s.enabled, s.lengthenable, s.nrx1, s.nrx2, s.envdone, s.envzero};
        std::memcpy(p + 16, bytes, sizeof bytes);
    }
    block("s_ch1", ch, sizeof ch);
    block("ch3regs", wavecpu, 16);
    block("ch3wave", waveplay, 16);
}

bool tgbsound::loadchunk(const tchunk& chunk)
{
    if (chunk.name == "s_st0") {
        reset();
    } else if (chunk.name == "s_st1") {
        checksize(chunk, st1size);
        loadst1(chunk.data);
    } else if (chunk.name == "s_ch1") {
        checksize(chunk, 4 * chrecordsize);
        loadch1(chunk.data);
    } else if (chunk.name == "ch3regs") {
        checksize(chunk, 16);
        std::memcpy(wavecpu, chunk.data, 16);
    } else if (chunk.name == "ch3wave") {
        checksize(chunk, 16);
        std::memcpy(waveplay, chunk.data, 16);
    } else {
        return false;
    }
    return true;
}

void tgbsound::loadst1(const uint8_t* p)
{
    fsstep = get32(p + 0);
    pendingunits = get32(p + 8);
    if (pendingunits < 0)
        pendingunits = 0;
    sweeptimer = get32(p + 12);
    sweepshadow = get32(p + 16);
    nr10 = p[20];
    nr43 = p[21];
    nr50 = p[22];
    nr51 = p[23];
    chanbits = p[24];
    waveon = p[25];
    power = p[26];
    gbchw = p[27];
    sgbhw = p[28];
}

void tgbsound::loadch1(const uint8_t* p)
{
    for (int c = 0; c < 4; ++c, p += chrecordsize) {
        tsoundchannel& s = chan[c];
        s.length = get32(p + 0);
        s.envtimer = get32(p + 4);
        s.volume = get32(p + 8);
        s.freq = get32(p + 12);
        s.enabled = p[16];
        s.lengthenable = p[17];
        s.nrx1 = p[18];
        s.nrx2 = p[19];
        s.envdone = p[20];
        s.envzero = p[21];
    }
}
