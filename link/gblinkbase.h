#pragma once
#include <cstdint>

class tgb;

// The link-cable peer as the serial port sees it. This base class is the
// cable with nothing plugged in: an internal-clock transfer shifts in ones
// and completes, an external-clock transfer never ticks.
class tgblinkbase {
public:
    virtual ~tgblinkbase() = default;

    virtual bool islinked();
    virtual void setspeed(int shift);
    virtual void setactive(bool on);
    virtual void setpaused(bool on);
    virtual bool isconnected();
    virtual int bittime();
    virtual void idletick();
    virtual void sendjoypad(int player, int button, bool pressed);
    virtual void starttransfer(uint8_t data, bool master, bool fast);
    virtual void canceltransfer();
    virtual bool dataarrived();
    virtual int shiftbit();
    virtual void resetlink();

    tgb* machine = nullptr;
    uint8_t peeractive = 0;
    uint8_t peerpaused = 0;
    int32_t outgoingdata = 0;  // kept equal to SB by the machine
    uint8_t speed = 0;
    uint8_t paused = 0;
};
