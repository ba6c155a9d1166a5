#include "platform/sdl/joysourcesdl.h"

#include <SDL.h>

#include <algorithm>

namespace {

constexpr int axes = 4;
constexpr int maxbuttons = 32;

}  // namespace

std::unique_ptr<tjoysource> tjoysourcesdl::open(int id)
{
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return nullptr;
    // Nobody pumps SDL events here; read() asks for fresh state itself.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_Joystick* joystick = id >= 0 && id < SDL_NumJoysticks() ? SDL_JoystickOpen(id) : nullptr;
    if (!joystick) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return nullptr;
    }
    return std::unique_ptr<tjoysource>(new tjoysourcesdl(joystick));
}

tjoysourcesdl::tjoysourcesdl(_SDL_Joystick* joystick) : joystick(joystick) {}

tjoysourcesdl::~tjoysourcesdl()
{
    SDL_JoystickClose(joystick);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool tjoysourcesdl::read(tjoyreading& reading)
{
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick))
        return false;
    reading = tjoyreading{};
    uint32_t* axis[axes] = {&reading.x, &reading.y, &reading.z, &reading.r};
    int axiscount = std::min(axes, SDL_JoystickNumAxes(joystick));
    for (int a = 0; a < axiscount; ++a)
        *axis[a] = sdlaxistojoy(SDL_JoystickGetAxis(joystick, a));
    int buttoncount = std::min(maxbuttons, SDL_JoystickNumButtons(joystick));
    for (int b = 0; b < buttoncount; ++b)
        if (SDL_JoystickGetButton(joystick, b))
            reading.buttons |= 1u << b;
    if (SDL_JoystickNumHats(joystick) > 0)
        reading.pov = sdlhattopov(SDL_JoystickGetHat(joystick, 0));
    return true;
}

uint32_t sdlaxistojoy(int16_t value) { return static_cast<uint32_t>(int32_t{value} + 32768); }

int32_t sdlhattopov(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
    }
}
