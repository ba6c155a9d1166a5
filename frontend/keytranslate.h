#pragma once
#include <cstdint>

// Key codes of the window system (Qt::Key values) to the Windows
// virtual-key codes the settings file stores. `keypad` says the key is on
// the numeric pad (Qt reports that as a modifier, not as its own code).
// Shifted symbols map to the key that carries them on a US layout, so a key
// pressed with Shift and released without it goes up again. -1 for keys
// without a code.
int32_t qtkeytovk(int32_t qtkey, bool keypad);

// Windows virtual-key codes the program names.
enum tvirtualkey : int32_t {
  vkback = 0x08,
  vktab = 0x09,
  vkclear = 0x0C,
  vkreturn = 0x0D,
  vkshift = 0x10,
  vkcontrol = 0x11,
  vkmenu = 0x12,  // Alt
  vkescape = 0x1B,
  vkleft = 0x25,
  vkup = 0x26,
  vkright = 0x27,
  vkdown = 0x28,
  vknumpad0 = 0x60,
  vkmultiply = 0x6A,
  vkadd = 0x6B,
  vksubtract = 0x6D,
  vkdecimal = 0x6E,
  vkdivide = 0x6F,
  vkf1 = 0x70,
};
