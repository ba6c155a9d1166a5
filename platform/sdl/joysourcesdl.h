#pragma once
#include <cstdint>
#include <memory>

#include "frontend/joysource.h"

struct _SDL_Joystick;

// A game controller read through SDL2's joystick subsystem (SDL's video
// and event handling stay off). Ids are SDL's device indices.
class tjoysourcesdl : public tjoysource {
public:
    // Null when there is no controller with this id.
    static std::unique_ptr<tjoysource> open(int id);
    ~tjoysourcesdl() override;
    tjoysourcesdl(const tjoysourcesdl&) = delete;
    tjoysourcesdl& operator=(const tjoysourcesdl&) = delete;

    bool read(tjoyreading& reading) override;

private:
    explicit tjoysourcesdl(_SDL_Joystick* joystick);

    _SDL_Joystick* joystick;
};

// SDL's axis range (-32768..32767) onto the controller codes' 0..0xFFFF.
uint32_t sdlaxistojoy(int16_t value);
// An SDL hat position (SDL_HAT_* bits) as hundredths of a degree clockwise
// from up; -1 when centred.
int32_t sdlhattopov(uint8_t hat);
