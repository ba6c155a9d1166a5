#pragma once
#include <cstdint>
#include <functional>

// Super Game Boy state as the machine reaches it: the joypad port feeds it,
// it captures lines, and it may hold its state across a machine reset.
// Packets, transfers and the border come with the Super Game Boy work.
class tsgb {
public:
    virtual ~tsgb() = default;

    virtual void joypadwrite(uint8_t value, uint8_t previous);
    virtual void linecapture(int ly);
    virtual void resetsgb();
    virtual void setmask(int mask);

    int32_t sgb_joypad_max = 0;
    int32_t sgb_joypad_current = 0;
    int32_t sgb_screen_frozen = 0;  // mask mode: 0 off, 1 freeze, 2 and 3 blank
    uint8_t sgb_hidden = 0;

    // Armed by the machine for the mode that starts as SGB and resets into
    // GBC mode once the border is there.
    std::function<void()> borderhook;
};
