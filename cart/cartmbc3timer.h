#pragma once
#include <vector>

#include "cart/cartmbc3.h"

// MBC3 with its battery-backed real-time clock. RAM bank values 8-12 map one
// clock register into the RAM window; a 0 then 1 written to 0x6000 copies
// the counters into the registers the program reads. The counters have the
// chip's widths (6, 6, 5 and 9 bits); a value written past its range counts
// up to the end of its bits and wraps to 0 without a carry. The clock runs on
// its own emulated time base, stops with its sub-second phase while halted,
// and catches up with real time when the battery file is loaded.
class tcartmbc3timer : public tcartmbc3 {
public:
    void savestate(const tblockwriter& block, const tintwriter& integer) override;
    void loadchunk(const tchunk& chunk) override;
    bool isstandardwrite(uint16_t address, uint8_t value) override;
    void loadbattery() override;
    void savebattery() override;
    void secondtick() override;
    std::string mappername() override;
    void writerom(uint16_t address, uint8_t value) override;
    void writeram(uint16_t address, uint8_t value) override;
    uint8_t readram(uint16_t address) override;
    void loadbatteryextra(const uint8_t* bytes, int32_t count) override;
    std::vector<uint8_t> getbatteryextra() override;
    int32_t rambankmask() override;
    void mapram() override;

    // Adds s seconds at once (catching up after a load); nothing while
    // halted. Negative s does nothing.
    void rtcadvance(int64_t seconds);

    // Register indices of rtc and rtclatched.
    enum : int { rtcseconds, rtcminutes, rtchours, rtcdaylow, rtccontrol };
    static constexpr int32_t rtchalt = 0x40, rtcdaycarry = 0x80, rtcdayhigh = 0x01;

    int32_t rtc[5] = {};
    int32_t rtclatched[5] = {};
    bool rtclatch = false;
    bool rtcselected = false;
    bool rtcfromsav = false;
    // The sub-second phase kept while the clock is halted.
    int32_t haltedcountdown = secondunits;

    static constexpr int32_t clockblocksize = 48;

private:
    void latchcopy();
    void countsecond();
    bool inrange() const;
    void writeregister(int index, uint8_t value);
    void loadlegacyclock();
    void savelegacyclock();
};
