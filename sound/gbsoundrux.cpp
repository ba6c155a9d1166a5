#include "sound/gbsoundrux.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "frontend/settings.h"
#include "platform/posix/files.h"
#include "sound/soundtables.h"

namespace {

constexpr uint32_t phasemask = 0x3FFFFFF;  // phases count 2^26 per period
constexpr uint32_t stillstep = 0x3FFFFFF;  // squares too high to play
constexpr int32_t unitspersecond = 2097152;
// Triggering a square restarts it about 1/24 of a period before its start.
constexpr uint32_t triggerrewind = 2796202;

// Duty patterns of the square channels, one period in 8 steps.
constexpr int32_t dutypattern[4][8] = {
    {0, 0, 0, 0, 2, 0, 0, 0},
    {0, 0, 0, 0, 2, 2, 0, 0},
    {0, 0, 2, 2, 2, 2, 0, 0},
    {2, 2, 2, 2, 0, 0, 2, 2},
};
// Harmonic table row per duty (rows run 0.5, 0.25, 0.125, 0.75).
constexpr int dutytorow[4] = {2, 1, 0, 3};

void put16(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Running average over about 2.8 ms: what is left is the signal without its
// steady part, as behind the coupling capacitor of the real output.
int32_t dcfilter(int32_t& average, int32_t value, int32_t window)
{
    average = ((window - 1) * average + value) / window;
    return value - average;
}

}  // namespace

int32_t mastervolume(int32_t volume)
{
    if (volume <= 0)
        return 0;
    volume = std::min(volume, 100);
    return static_cast<int32_t>(41 / std::pow(2.0, (100 - volume) / 25.0));
}

std::string channelfilename(const std::string& name, int channel)
{
    std::string number = std::to_string(channel);
    if (name.size() >= 4) {
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".wav")
            return name.substr(0, name.size() - 4) + "." + number + name.substr(name.size() - 4);
    }
    return name + "." + number;
}

tgbsoundrux::tgbsoundrux()
{
    const tsoundtables& t = tsoundtables::get();
    noisetable = t.noise15;
    noiseperiod = t.noise15period;
    noiselead = t.noise15lead;
}

tgbsoundrux::~tgbsoundrux() { stopoutput(); }

void tgbsoundrux::configure(const settingsblock& s)
{
    sqwave = s.SQWave;
    setvolume(s.Volume);
    pitchdiv = (s.Pitch && s.Speed > 0) ? s.Speed : 1.0;
}

void tgbsoundrux::attachoutput(std::unique_ptr<Tsoundoutput> newoutput)
{
    if (output)
        stopoutput();
    output = std::move(newoutput);
}

void tgbsoundrux::stopoutput()
{
    if (output)
        output->shutdown();
    output.reset();
    for (auto& writer : chanwriters)
        writer.reset();  // the destructor completes the header
    startoutput();
}

void tgbsoundrux::startoutput()
{
    buffered = 0;
    if (!output) {
        rate = 0;
        buffer = {};
        for (auto& b : chanbuf)
            b = {};
        return;
    }
    buffer.clear();  // nothing is rendered until the output has started
    eightbit = output->bytespersample == 1;
    double outrate = output->samplerate > 0 ? output->samplerate : output->intrate;
    rate = outrate / (pitchdiv > 0 ? pitchdiv : 1.0);
    if (!(rate >= 1))
        output->fail("wrong sample rate");
    buildsteptab();
    unitspersample = std::max(1, static_cast<int32_t>(unitspersecond / rate));
    dcwindow = std::max(1, static_cast<int32_t>(rate * 125 / 44100));

    output->pagecallback = [this] { sendpage(); };
    output->init();
    pagesize = std::max(1, output->getpagesize());
    channels = output->channels == 1 ? 1 : 2;
    framebytes = channels * (eightbit ? 1 : 2);
    buffer.assign(static_cast<size_t>(2 * pagesize * framebytes), 0);
    try {
        startchannelwriters(outrate);
    } catch (...) {
        // Start all recordings or none.
        output->shutdown();
        for (auto& writer : chanwriters)
            writer.reset();
        throw;
    }
    buildtables();
    silent = true;
    sendsilence(output->pagecount);
}

// Above 3/8 of the sample rate a square would only alias: it stands still
// instead, and the DC filter turns it into silence.
void tgbsoundrux::buildsteptab()
{
    for (int f = 0; f < 2048; ++f) {
        double step = std::round(131072.0 / (2048 - f) * 67108864.0 / rate);
        steptab[f] = step > 0x17FFFFF ? stillstep : static_cast<uint32_t>(step);
    }
}

void tgbsoundrux::startchannelwriters(double outrate)
{
    for (auto& writer : chanwriters)
        writer.reset();
    for (auto& b : chanbuf)
        b = {};
    if (!activesettings.Outchan)
        return;
    std::string base = absolutepath(activesettings.WavFilename);
    for (int c = 0; c < 4; ++c) {
        auto writer = std::make_unique<Tsoundoutputdiskwav>();
        writer->filename = channelfilename(base, c + 1);
        writer->channels = 2;
        writer->bytespersample = 2;
        writer->samplerate = outrate;
        writer->setpagesize(pagesize);
        writer->init();
        chanwriters[c] = std::move(writer);
        chanbuf[c].assign(static_cast<size_t>(2 * pagesize * 4), 0);
    }
}

// A device starts with its queue full of silence.
void tgbsoundrux::sendsilence(int32_t pages)
{
    std::fill(buffer.begin(), buffer.begin() + pagesize * framebytes, eightbit ? 128 : 0);
    for (int32_t i = 0; i < pages; ++i)
        output->writepage(buffer.data());
}

void tgbsoundrux::clearunderrun() { underruns = 0; }

void tgbsoundrux::trigger(int channel)
{
    tgbsound::trigger(channel);
    if (channel < 2)
        tab[channel].phase = (tab[channel].phase - triggerrewind) & phasemask;
    else if (channel == 2)
        tab[2].phase = 0;
    else
        noisepos = 0;
}

// Short gaps between register writes are batched: below 80 units (one or
// two samples) nothing is rendered yet.
void tgbsoundrux::catchup()
{
    if (pendingunits < 80)
        return;
    underruns = 0;
    if (!output || buffer.empty()) {
        pendingunits = 0;  // no one listens; keep the count from growing
        return;
    }
    int32_t n = pendingunits / unitspersample;
    pendingunits -= n * unitspersample;
    render(n);
}

// For a pacing output, samples beyond two pages are dropped rather than
// holding up emulation. A pushed output takes every page as it fills, so
// a long batch goes out a page at a time and a recording has no gaps.
void tgbsoundrux::render(int32_t n)
{
    if (output->pacesoutput()) {
        if (buffered + n <= 2 * pagesize)
            renderbatch(n);
        return;
    }
    while (n > 0) {
        int32_t part = std::min(n, pagesize);
        renderbatch(part);
        n -= part;
        while (buffered >= pagesize)
            sendpage();
    }
}

void tgbsoundrux::renderbatch(int32_t n)
{
    buildtables();
    synthesise(buffered, n);
    buffered += n;
}

// The page routine: called when a pushed page is full, or by a pacing
// output whenever its device has used up a page. A short buffer is topped up
// from the current registers, so sound goes on when emulation stalls, until
// 16 short pages in a row turn it to silence.
void tgbsoundrux::sendpage()
{
    if (buffer.empty())
        return;
    if (buffered < pagesize) {
        ++underruns;
        fillshortfall();
    } else {
        underruns = 0;
    }
    silent = underruns > 15;
    output->writepage(buffer.data());
    for (int c = 0; c < 4; ++c)
        if (chanwriters[c])
            chanwriters[c]->writepage(chanbuf[c].data());
    dropsentpage();
}

void tgbsoundrux::fillshortfall()
{
    int32_t n = pagesize - buffered;
    if (silent) {
        std::fill_n(buffer.begin() + buffered * framebytes, n * framebytes, eightbit ? 128 : 0);
        for (auto& b : chanbuf)
            if (!b.empty())
                std::fill_n(b.begin() + buffered * 4, n * 4, 0);
    } else {
        buildtables();
        synthesise(buffered, n);
    }
    buffered = pagesize;
}

void tgbsoundrux::dropsentpage()
{
    int32_t rest = buffered - pagesize;
    std::memmove(buffer.data(), buffer.data() + pagesize * framebytes, rest * framebytes);
    for (auto& b : chanbuf)
        if (!b.empty())
            std::memmove(b.data(), b.data() + pagesize * 4, rest * 4);
    buffered = rest;
}

// ---- waveform tables ----

void tgbsoundrux::buildtables()
{
    int32_t values[4][32] = {};
    for (twavetab& t : tab)
        t.step = 0;
    noisestep = 0;
    if (power)
        buildvalues(values);
    for (int c = 0; c < 4; ++c)
        routechannel(c, values[c]);
    if (power)
        addoutputstage();
    for (int c = 0; c < 4; ++c) {
        if (mutemask & (1 << c)) {
            std::fill(std::begin(tab[c].left), std::end(tab[c].left), 0);
            std::fill(std::begin(tab[c].right), std::end(tab[c].right), 0);
        }
    }
    // The band-limited squares swing between 0 and the table's peak.
    for (int c = 0; c < 2; ++c) {
        sqamp[c].left = *std::max_element(tab[c].left, tab[c].left + 8) / 2;
        sqamp[c].right = *std::max_element(tab[c].right, tab[c].right + 8) / 2;
        sqoff[c] = sqamp[c];
    }
}

// Levels of the enabled channels times volume and master volume; disabled
// channels stay 0 with step 0.
void tgbsoundrux::buildvalues(int32_t values[4][32])
{
    for (int c = 0; c < 2; ++c) {
        if (!chan[c].enabled)
            continue;
        int duty = chan[c].nrx1 >> 6;
        dutyrow[c] = dutytorow[duty];
        for (int i = 0; i < 8; ++i)
            values[c][i] = dutypattern[duty][i] * chan[c].volume * master;
        tab[c].step = steptab[chan[c].freq & 2047];
    }
    if (chan[2].enabled)
        buildwave(values[2]);
    if (chan[3].enabled)
        buildnoise(values[3]);
}

// Each wave sample 0-15 is shifted by the NR32 volume code and centred.
void tgbsoundrux::buildwave(int32_t values[32])
{
    int code = (chan[2].nrx2 >> 5) & 3;
    for (int i = 0; i < 32; ++i) {
        int32_t v = (i & 1) ? waveplay[i >> 1] & 15 : waveplay[i >> 1] >> 4;
        switch (code) {
        case 0: v = 8; break;
        case 1: break;
        case 2: v = v / 2 + 4; break;
        default: v = v / 4 + 6; break;
        }
        values[i] = (2 * v - 15) * master;
    }
    tab[2].step = steptab[chan[2].freq & 2047] / 2;
}

void tgbsoundrux::buildnoise(int32_t values[32])
{
    values[0] = 2 * chan[3].volume * master;
    values[1] = 0;
    int r = nr43 & 7;
    int64_t clock = r ? 524288 / r : 1048576;
    int shift = nr43 >> 4;
    noisestep = static_cast<int64_t>((clock >> (shift + 1)) * 32768.0 / rate);
    const tsoundtables& t = tsoundtables::get();
    bool shortmode = nr43 & 8;
    noisetable = shortmode ? t.noise7 : t.noise15;
    noiseperiod = shortmode ? t.noise7period : t.noise15period;
    noiselead = shortmode ? t.noise7lead : t.noise15lead;
    // After a switch to the short sequence the position may lie beyond it.
    int64_t end = int64_t(noiselead + noiseperiod) << 15;
    if (noisepos >= end)
        noisepos = (int64_t(noiselead) << 15) + (noisepos - (int64_t(noiselead) << 15)) % (int64_t(noiseperiod) << 15);
}

// NR51 picks the sides, NR50 scales them (1-8).
void tgbsoundrux::routechannel(int channel, const int32_t values[32])
{
    twavetab& t = tab[channel];
    bool left = nr51 & (0x10 << channel);
    bool right = nr51 & (1 << channel);
    int32_t leftfactor = ((nr50 >> 4) & 7) + 1;
    int32_t rightfactor = (nr50 & 7) + 1;
    for (int i = 0; i < 32; ++i) {
        t.left[i] = left ? values[i] * leftfactor : 0;
        t.right[i] = right ? values[i] * rightfactor : 0;
    }
}

// The output amplifier's offset grows with the NR50 volume and the VIN
// bits; it is added to the noise entries, so it rides on channel 4. The DC
// filter removes it, but a change of NR50 makes the audible click.
void tgbsoundrux::addoutputstage()
{
    int32_t right = master * (nr50 & 7) * 35 + ((nr50 & 0x08) ? master * 325 : 0);
    int32_t left = master * ((nr50 >> 4) & 7) * 35 + ((nr50 & 0x80) ? master * 325 : 0);
    for (int i = 0; i < 2; ++i) {
        tab[3].right[i] += right;
        tab[3].left[i] += left;
    }
}

// ---- per-sample synthesis ----

void tgbsoundrux::synthesise(int32_t at, int32_t n)
{
    uint8_t* p = buffer.data() + at * framebytes;
    for (int32_t i = 0; i < n; ++i, p += framebytes) {
        tsides s[4] = {squaresample(0), squaresample(1), wavesample(), noisesample()};
        int32_t left = s[0].left + s[1].left + s[2].left + s[3].left;
        int32_t right = s[0].right + s[1].right + s[2].right + s[3].right;
        storeframe(p, dcfilter(avg.left, left, dcwindow), dcfilter(avg.right, right, dcwindow));
        if (!chanbuf[0].empty())
            storechannels(at + i, s);
    }
}

tgbsoundrux::tsides tgbsoundrux::squaresample(int channel)
{
    twavetab& t = tab[channel];
    tsides s;
    if (sqwave) {
        int64_t v = bandlimitedsquare(t.phase, t.step, dutyrow[channel]);
        s.left = static_cast<int32_t>((v * sqamp[channel].left + sqoff[channel].left * bandlimitedone) / bandlimitedone);
        s.right = static_cast<int32_t>((v * sqamp[channel].right + sqoff[channel].right * bandlimitedone) / bandlimitedone);
    } else {
        uint32_t index = t.phase >> 23;
        s = {t.left[index], t.right[index]};
    }
    t.phase = (t.phase + t.step) & phasemask;
    return s;
}

// With SQWave the wave channel averages the samples it passed since the
// last output sample, which keeps high notes from aliasing.
tgbsoundrux::tsides tgbsoundrux::wavesample()
{
    twavetab& t = tab[2];
    int32_t index = t.phase >> 21;
    tsides s{t.left[index], t.right[index]};
    int32_t moved = (index - waveprev) & 31;
    if (sqwave && moved > 0) {
        int64_t left = 0, right = 0;
        for (int32_t i = 0; i < moved; ++i) {
            left += t.left[(waveprev + i) & 31];
            right += t.right[(waveprev + i) & 31];
        }
        s = {static_cast<int32_t>(left / moved), static_cast<int32_t>(right / moved)};
    }
    waveprev = index;
    t.phase = (t.phase + t.step) & phasemask;
    return s;
}

// Walks the LFSR bits passed during this sample and averages them.
tgbsoundrux::tsides tgbsoundrux::noisesample()
{
    const twavetab& t = tab[3];
    int64_t end = noiselead + noiseperiod;
    int64_t target = (noisepos + noisestep) >> 15;
    while (target >= end)
        target -= noiseperiod;
    int64_t index = noisepos >> 15;
    int32_t clocks = 0, ones = 0;
    while (index != target) {
        if (++index >= end)
            index -= noiseperiod;
        ++clocks;
        ones += noisetable[index];
    }
    tsides s;
    if (clocks >= 2) {
        s.left = (ones * t.left[1] + (clocks - ones) * t.left[0]) / clocks;
        s.right = (ones * t.right[1] + (clocks - ones) * t.right[0]) / clocks;
    } else {
        int bit = noisetable[target];
        s = {t.left[bit], t.right[bit]};
    }
    noisepos += noisestep;
    while (noisepos >= end << 15)
        noisepos -= int64_t(noiseperiod) << 15;
    return s;
}

// 16-bit keeps the low 16 bits without clamping; 8-bit is the high byte
// offset by 128.
void tgbsoundrux::storeframe(uint8_t* p, int32_t left, int32_t right) const
{
    if (channels == 1) {
        left = (left + right) / 2;
        if (eightbit)
            p[0] = static_cast<uint8_t>(((left & 0xFFFF) ^ 0x8000) >> 8);
        else
            put16(p, left);
        return;
    }
    if (eightbit) {
        p[0] = static_cast<uint8_t>(((left & 0xFFFF) ^ 0x8000) >> 8);
        p[1] = static_cast<uint8_t>(((right & 0xFFFF) ^ 0x8000) >> 8);
    } else {
        put16(p, left);
        put16(p + 2, right);
    }
}

void tgbsoundrux::storechannels(int32_t at, const tsides* sides)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t* p = chanbuf[c].data() + at * 4;
        put16(p, dcfilter(chanavg[c].left, sides[c].left, dcwindow));
        put16(p + 2, dcfilter(chanavg[c].right, sides[c].right, dcwindow));
    }
}
