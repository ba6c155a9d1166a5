#pragma once
#include <cstdint>

// One reading of a game controller in the form the controller codes are
// defined on: four axes of 0-0xFFFF (centre about 0x7FFF), up to 32 buttons
// and a point-of-view hat.
struct tjoyreading {
  uint32_t x = 0x7FFF, y = 0x7FFF, z = 0x7FFF, r = 0x7FFF;
  uint32_t buttons = 0;  // bit n: button n + 1 held
  int32_t pov = -1;      // hundredths of a degree clockwise from up; -1 centred

  bool operator==(const tjoyreading&) const = default;
};

// A game controller as the platform layer opens it (SDL2 on the desktop).
class tjoysource {
 public:
  virtual ~tjoysource() = default;
  // False when the controller cannot be read (unplugged, no such id).
  virtual bool read(tjoyreading& reading) = 0;
};
