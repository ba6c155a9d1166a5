#include "cart/cartmbc3timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "cart/batteryfile.h"
#include "cart/chunkread.h"
#include "cart/wallclock.h"
#include "base/settings.h"
#include "base/files.h"

namespace {

constexpr int32_t firstclockbank = 8, lastclockbank = 12;
// The bits each register has on the chip: seconds, minutes, hours, day
// counter low byte, and the control byte (day bit 8, halt, day carry).
constexpr int32_t registerbits[5] = {0x3F, 0x3F, 0x1F, 0xFF, 0xC1};
constexpr size_t legacyfilesize = 12;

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
    writeregister(rambank - firstclockbank, value);
}

void tcartmbc3timer::writeregister(int index, uint8_t value)
{
    int32_t masked = value & registerbits[index];
    bool washalted = rtc[rtccontrol] & rtchalt;
    rtc[index] = masked;
    if (!rtclatch)
        rtclatched[index] = masked;
    // Writing the seconds starts a new second.
    if (index == rtcseconds)
        tickcountdown = haltedcountdown = secondunits;
    if (index != rtccontrol)
        return;
    bool halted = masked & rtchalt;
    if (halted && !washalted)
        haltedcountdown = tickcountdown;
    else if (!halted && washalted)
        tickcountdown = haltedcountdown;
}

void tcartmbc3timer::writerom(uint16_t address, uint8_t value)
{
    if ((address & 0xE000) != 0x6000) {
        tcartmbc3::writerom(address, value);
        return;
    }
    // The registers take the counters on a rising bit 0.
    bool rising = (value & 1) && !rtclatch;
    rtclatch = value & 1;
    if (rising)
        latchcopy();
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
    if (!(rtc[rtccontrol] & rtchalt))
        countsecond();
}

// One second on the chip's counters. A counter reaching its limit (60, 60,
// 24) wraps and carries; one written past the limit runs on to the end of
// its bits and wraps without a carry. The day counter's wrap sets the carry
// bit, which stays until the program clears it.
void tcartmbc3timer::countsecond()
{
    static constexpr int32_t limit[3] = {60, 60, 24};
    for (int i = rtcseconds; i <= rtchours; i++) {
        int32_t next = (rtc[i] + 1) & registerbits[i];
        bool carry = rtc[i] + 1 == limit[i];
        rtc[i] = carry ? 0 : next;
        if (!carry)
            return;
    }
    int32_t& control = rtc[rtccontrol];
    int32_t days = rtc[rtcdaylow] + ((control & rtcdayhigh) << 8) + 1;
    if (days == 512) {
        days = 0;
        control |= rtcdaycarry;
    }
    rtc[rtcdaylow] = days & 0xFF;
    control = (control & ~rtcdayhigh) | (days >> 8);
}

bool tcartmbc3timer::inrange() const
{
    return rtc[rtcseconds] < 60 && rtc[rtcminutes] < 60 && rtc[rtchours] < 24;
}

void tcartmbc3timer::rtcadvance(int64_t s)
{
    // The stored time lies in the future (the system clock was set back):
    // leave the clock as it was rather than run it backwards.
    if (s <= 0 || (rtc[rtccontrol] & rtchalt))
        return;
    // Counters written past their range first run out second by second
    // (at most eight hours' worth).
    for (; s > 0 && !inrange(); s--)
        countsecond();
    int64_t total = rtc[rtcseconds] + 60 * (rtc[rtcminutes] + 60 * int64_t(rtc[rtchours])) + s;
    int64_t days = rtc[rtcdaylow] + ((rtc[rtccontrol] & rtcdayhigh) << 8) + total / 86400;
    int32_t& control = rtc[rtccontrol];
    if (days >= 512)
        control |= rtcdaycarry;
    days %= 512;
    rtc[rtcseconds] = int32_t(total % 60);
    rtc[rtcminutes] = int32_t(total / 60 % 60);
    rtc[rtchours] = int32_t(total / 3600 % 24);
    rtc[rtcdaylow] = int32_t(days & 0xFF);
    control = (control & ~rtcdayhigh) | int32_t(days >> 8);
}

std::vector<uint8_t> tcartmbc3timer::getbatteryextra()
{
    if (!activesettings.RTCVBA)
        return {};
    std::vector<uint8_t> block(clockblocksize, 0);
    for (int i = 0; i < 5; i++) {
        put32(&block[4 * i], rtc[i]);
        put32(&block[20 + 4 * i], rtclatched[i]);
    }
    // The upper half of the 64-bit time stays 0, as other readers expect.
    put32(&block[40], static_cast<int32_t>(wallclockseconds()));
    return block;
}

void tcartmbc3timer::loadbatteryextra(const uint8_t* bytes, int32_t count)
{
    if (count != 44 && count != clockblocksize)
        return;
    if (count == clockblocksize && get32(bytes + 44) != 0)
        return;
    for (int i = 0; i < 5; i++) {
        uint32_t value = static_cast<uint32_t>(get32(bytes + 4 * i));
        if (value > 255)
            return;  // not a clock block after all; the legacy file may be
        rtc[i] = int32_t(value) & registerbits[i];
    }
    // Unsigned: the seconds pass 2^31 in January 2038.
    int64_t saved = static_cast<uint32_t>(get32(bytes + 40));
    rtcadvance(wallclockseconds() - saved);
    for (int i = 0; i < 5; i++)
        rtclatched[i] = get32(bytes + 20 + 4 * i);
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
    auto bytes = readbatteryfile(filebase + ".rtc", legacyfilesize);
    if (!bytes || bytes->size() < sizeof(double))
        return;
    double t0;
    std::memcpy(&t0, bytes->data(), sizeof t0);
    std::fill(rtc, rtc + 5, 0);
    if (std::isfinite(t0) && t0 > 0) {
        // The file holds the moment the clock read zero.
        double elapsed = (localdays(wallclockseconds()) - t0) * 86400.0;
        rtcadvance(std::llround(std::clamp(elapsed, -1e15, 1e15)));
        if (bytes->size() >= legacyfilesize && get32(bytes->data() + 8) == 1)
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
    put32(file + 8, (rtc[rtccontrol] & rtchalt) ? 1 : 0);
    std::string path = filebase + ".rtc";
    std::string reason = replacefile(path, std::span<const uint8_t>(file, sizeof file));
    if (!reason.empty())
        throw std::runtime_error("cannot write clock file " + path + ": " + reason);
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
    integer("rtcsubsecond", (rtc[rtccontrol] & rtchalt) ? haltedcountdown : tickcountdown);
}

void tcartmbc3timer::loadchunk(const tchunk& chunk)
{
    uint8_t words[10];
    if (chunk.name == "mbc3l") {
        rtclatch = chunkbool(chunk);
    } else if (chunk.name == "mbc3t") {
        chunkblock(chunk, words, sizeof words);
        for (int i = 0; i < 5; i++)
            rtc[i] = words[2 * i] & registerbits[i];
    } else if (chunk.name == "mbc3tl") {
        chunkblock(chunk, words, sizeof words);
        for (int i = 0; i < 5; i++)
            rtclatched[i] = words[2 * i] & registerbits[i];
    } else if (chunk.name == "rtcsubsecond") {
        int32_t phase = std::clamp(chunkint(chunk), 1, secondunits);
        tickcountdown = haltedcountdown = phase;
    } else {
        tcartmbc3::loadchunk(chunk);
    }
}
