#include "platform/sdl/sdlsignals.h"

#include <SDL.h>

void sdlleavesignalsalone() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }
