#include "cart/cartmbc3timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cart/batteryfile.h"
#include "cart/chunkread.h"
#include "cart/wallclock.h"
#include "base/settings.h"
#include "base/files.h"

namespace {

constexpr int32_t firstclockbank = 8, lastclockbank = 12;
constexpr size_t legacyfilesize = 12;

void putle32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t getle32(const uint8_t* p)
{
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string tcartmbc3timer::mappername() { return "MBC3-timer"; }

// Bank values 8-12 must get past the masking whatever the RAM size.
int32_t tcartmbc3timer::rambankmask() { return 15; }

void tcartmbc3timer::mapram()
{
    rtcselected = sramenable && rambank >= firstclockbank && rambank <= lastclockbank;
    if (rtcselected)
        setpages(10, 2, nullptr);
    else
        tcartmbc3::mapram();
}

uint8_t tcartmbc3timer::readram(uint16_t address)
{
    if (rtcselected)
        return uint8_t(rtclatched[rambank - firstclockbank]);
    return tcartmbc3::readram(address);
}

void tcartmbc3timer::writeram(uint16_t address, uint8_t value)
{
    if (!rtcselected) {
        tcartmbc3::writeram(address, value);
        return;
    }
    rtc[rambank - firstclockbank] = value;
    if (!rtclatch)
        rtclatched[rambank - firstclockbank] = value;
}

void tcartmbc3timer::writerom(uint16_t address, uint8_t value)
{
    if ((address & 0xE000) != 0x6000) {
        tcartmbc3::writerom(address, value);
        return;
    }
    if (value & 1) {
        rtclatch = true;
    } else if (rtclatch) {
        rtclatch = false;
        latchcopy();
    }
}

bool tcartmbc3timer::isstandardwrite(uint16_t address, uint8_t value)
{
    if ((address & 0xE000) == 0x6000)
        return value <= 1;
    return tcartmbc3::isstandardwrite(address, value);
}

void tcartmbc3timer::latchcopy() { std::copy(rtc, rtc + 5, rtclatched); }

void tcartmbc3timer::secondtick()
{
    if (!(rtc[rtccontrol] & rtchalt) && ++rtc[rtcseconds] >= 60) {
        rtc[rtcseconds] = 0;
        if (++rtc[rtcminutes] >= 60) {
            rtc[rtcminutes] = 0;
            if (++rtc[rtchours] > 23) {
                rtc[rtchours] = 0;
                if (++rtc[rtcdaylow] > 255) {
                    rtc[rtcdaylow] = 0;
                    // Day 511 rolls over into the carry bit.
                    if (rtc[rtccontrol] & rtcdayhigh)
                        rtc[rtccontrol] = (rtc[rtccontrol] & ~rtcdayhigh) | rtcdaycarry;
                    else
                        rtc[rtccontrol] |= rtcdayhigh;
                }
            }
        }
    }
    if (!rtclatch)
        latchcopy();
}

void tcartmbc3timer::rtcadvance(int64_t s)
{
    // The stored time lies in the future (the system clock was set back):
    // leave the clock as it was rather than run it backwards.
    if (s <= 0)
        return;
    int64_t seconds = rtc[rtcseconds] + s % 60;
    int64_t minutes = rtc[rtcminutes] + (s / 60) % 60;
    int64_t hours = rtc[rtchours] + (s / 3600) % 24;
    int64_t days = rtc[rtcdaylow] + s / 86400;
    for (; seconds >= 60; seconds -= 60)
        minutes++;
    for (; minutes >= 60; minutes -= 60)
        hours++;
    for (; hours > 23; hours -= 24)
        days++;
    int32_t& control = rtc[rtccontrol];
    while (days >= 256) {
        // At most three turns: the carry stays set once both bits are.
        days -= 256;
        if ((control & rtcdayhigh) && (control & rtcdaycarry))
            break;
        if (control & rtcdayhigh)
            control = (control & ~rtcdayhigh) | rtcdaycarry;
        else
            control |= rtcdayhigh;
    }
    rtc[rtcseconds] = int32_t(seconds);
    rtc[rtcminutes] = int32_t(minutes);
    rtc[rtchours] = int32_t(hours);
    rtc[rtcdaylow] = int32_t(days & 0xFF);
}

std::vector<uint8_t> tcartmbc3timer::getbatteryextra()
{
    if (!activesettings.RTCVBA)
        return {};
    std::vector<uint8_t> block(clockblocksize, 0);
    for (int i = 0; i < 5; i++) {
        putle32(&block[4 * i], uint32_t(rtc[i]));
        putle32(&block[20 + 4 * i], uint32_t(rtclatched[i]));
    }
    // The upper half of the 64-bit time stays 0, as other readers expect.
    putle32(&block[40], uint32_t(wallclockseconds()));
    return block;
}

void tcartmbc3timer::loadbatteryextra(const uint8_t* bytes, int32_t count)
{
    if (count != 44 && count != clockblocksize)
        return;
    if (count == clockblocksize && getle32(bytes + 44) != 0)
        return;
    for (int i = 0; i < 5; i++) {
        uint32_t value = getle32(bytes + 4 * i);
        if (value > 255)
            return;  // not a clock block after all; the legacy file may be
        rtc[i] = int32_t(value);
    }
    // Unsigned: the seconds pass 2^31 in January 2038.
    int64_t saved = getle32(bytes + 40);
    rtcadvance(wallclockseconds() - saved);
    for (int i = 0; i < 5; i++)
        rtclatched[i] = int32_t(getle32(bytes + 20 + 4 * i));
    rtcfromsav = true;
}

void tcartmbc3timer::loadbattery()
{
    rtcfromsav = false;
    tcartmbc3::loadbattery();
    if (!rtcfromsav && battery && !filebase.empty())
        loadlegacyclock();
}

void tcartmbc3timer::loadlegacyclock()
{
    auto bytes = readfilehead(filebase + ".rtc", legacyfilesize);
    if (!bytes || bytes->size() < sizeof(double))
        return;
    double t0;
    std::memcpy(&t0, bytes->data(), sizeof t0);
    std::fill(rtc, rtc + 5, 0);
    if (std::isfinite(t0) && t0 > 0) {
        // The file holds the moment the clock read zero.
        double elapsed = (localdays(wallclockseconds()) - t0) * 86400.0;
        rtcadvance(std::llround(std::clamp(elapsed, -1e15, 1e15)));
        if (bytes->size() >= legacyfilesize && int32_t(getle32(bytes->data() + 8)) == 1)
            rtc[rtccontrol] |= rtchalt;
    }
    latchcopy();
}

void tcartmbc3timer::savebattery()
{
    tcartmbc3::savebattery();
    if (activesettings.RTCLegacy && battery && !filebase.empty() && allocated)
        savelegacyclock();
}

void tcartmbc3timer::savelegacyclock()
{
    double t = localdays(wallclockseconds());
    if (rtc[rtccontrol] & rtcdaycarry)
        t -= 512;
    if (rtc[rtccontrol] & rtcdayhigh)
        t -= 256;
    t -= rtc[rtcdaylow] + rtc[rtchours] / 24.0 + rtc[rtcminutes] / 1440.0 +
         rtc[rtcseconds] / 86400.0;
    uint8_t file[legacyfilesize];
    std::memcpy(file, &t, sizeof t);
    putle32(file + 8, (rtc[rtccontrol] & rtchalt) ? 1 : 0);
    writefileatomic(filebase + ".rtc", std::span<const uint8_t>(file, sizeof file));
}

void tcartmbc3timer::savestate(const tblockwriter& block, const tintwriter& integer)
{
    uint8_t latch = rtclatch ? 1 : 0;
    block("mbc3l", &latch, 1);
    uint8_t words[10] = {};
    for (int i = 0; i < 5; i++)
        words[2 * i] = uint8_t(rtc[i]);
    block("mbc3t", words, sizeof words);
    for (int i = 0; i < 5; i++)
        words[2 * i] = uint8_t(rtclatched[i]);
    block("mbc3tl", words, sizeof words);
    tcartmbc3::savestate(block, integer);
}

void tcartmbc3timer::loadchunk(const tchunk& chunk)
{
    uint8_t words[10];
    if (chunk.name == "mbc3l") {
        rtclatch = chunkbool(chunk);
    } else if (chunk.name == "mbc3t") {
        chunkblock(chunk, words, sizeof words);
        for (int i = 0; i < 5; i++)
            rtc[i] = words[2 * i];
    } else if (chunk.name == "mbc3tl") {
        chunkblock(chunk, words, sizeof words);
        for (int i = 0; i < 5; i++)
            rtclatched[i] = words[2 * i];
    } else {
        tcartmbc3::loadchunk(chunk);
    }
}
