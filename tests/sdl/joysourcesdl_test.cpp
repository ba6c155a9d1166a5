/*
 * Checks the SDL joystick conversions: signed axis values map onto 0 to 0xFFFF, hat bits become
 * angles in hundredths of a degree, and ids with no device open as null.
 */
#include "platform/sdl/joysourcesdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(joysourcesdl, AxesSpanTheControllerCodesRange)
{
    // The tests pin three points that differ by 32768 each way: -32768 gives 0, 0 gives 0x8000 and
    // 32767 gives 0xFFFF.
    EXPECT_EQ(sdlaxistojoy(-32768), 0u);
    EXPECT_EQ(sdlaxistojoy(0), 0x8000u);
    EXPECT_EQ(sdlaxistojoy(32767), 0xFFFFu);
}

TEST(joysourcesdl, HatPositionsBecomeAnglesClockwiseFromUp)
{
    struct hatcase {
        uint8_t hat;
        int32_t pov;
    };
    // Centred gives -1. Every other position is a 45-degree step times 100, so right-down is 135 x
    // 100 = 13500.
    const hatcase cases[] = {
        {SDL_HAT_CENTERED, -1},     {SDL_HAT_UP, 0},        {SDL_HAT_RIGHTUP, 4500},
        {SDL_HAT_RIGHT, 9000},      {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},
        {SDL_HAT_LEFTDOWN, 22500},  {SDL_HAT_LEFT, 27000},  {SDL_HAT_LEFTUP, 31500},
    };
    for (const hatcase& c : cases)
        EXPECT_EQ(sdlhattopov(c.hat), c.pov) << int(c.hat);
}

TEST(joysourcesdl, NoControllerWithThatIdOpensAsNone)
{
    EXPECT_EQ(tjoysourcesdl::open(64), nullptr);
    EXPECT_EQ(tjoysourcesdl::open(-1), nullptr);
}

}  // namespace
