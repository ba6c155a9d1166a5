#pragma once
#include <cstdint>

// The joypad actions every player has, in the order of the bits in an
// action mask and of the assignment lists in the settings file.
enum tjoyaction : int {
  joyright = 0,
  joyleft = 1,
  joyup = 2,
  joydown = 3,
  joya = 4,
  joyb = 5,
  joyselect = 6,
  joystart = 7,
  joyrapida = 8,
  joyrapidb = 9,
  joyfastforward = 10,
  joyquickload = 11,
  joyquicksave = 12,
  joyresetgb = 13,
  joytogglecheats = 14,
  joypause = 15,
  joyscreenshot = 16,
};

constexpr int joyactioncount = 17;
constexpr int joybuttoncount = 8;  // actions 0-7 are the Game Boy's buttons
constexpr int joyplayercount = 4;

// The names the capture dialog shows: "right", ..., "save screenshot".
extern const char* const joyactionnames[joyactioncount];
