/*
 * Checks qtkeytovk, which maps a Qt key value plus a keypad flag to a Windows virtual-key code, or
 * -1 when there is none. One test walks a table of named cases and reports the name of any case
 * that fails. The other scans every code in two ranges, in both keypad states, and requires each
 * result to be -1 or a code from 1 to 254.
 */
#include "frontend/keytranslate.h"

#include <gtest/gtest.h>

namespace {

// One expectation: the Qt key value, whether it came from the keypad, and the virtual key
// qtkeytovk must return, with -1 for no mapping.
struct keycase {
  const char* name;
  int32_t qtkey;
  bool keypad;
  int32_t vk;
};

// Qt::Key values written out, as the window will pass them.
const keycase keycases[] = {
    {"A", 0x41, false, 0x41},
    {"Z", 0x5a, false, 0x5a},
    {"S (default A button)", 0x53, false, 0x53},
    {"digit 0", 0x30, false, 0x30},
    {"digit 8 (player 1 start)", 0x38, false, 0x38},
    {"F1", 0x01000030, false, 0x70},
    {"F2 (quick save)", 0x01000031, false, 0x71},
    {"F4 (quick load)", 0x01000033, false, 0x73},
    {"F12", 0x0100003b, false, 0x7b},
    {"F24", 0x01000047, false, 0x87},
    {"F25 has no code", 0x01000048, false, -1},
    {"Left", 0x01000012, false, 0x25},
    {"Up", 0x01000013, false, 0x26},
    {"Right", 0x01000014, false, 0x27},
    {"Down", 0x01000015, false, 0x28},
    {"Page Up", 0x01000016, false, 0x21},
    {"Home", 0x01000010, false, 0x24},
    {"Home on the pad without NumLock", 0x01000010, true, 0x24},
    {"Return", 0x01000004, false, 0x0D},
    {"Enter on the pad", 0x01000005, true, 0x0D},
    {"Escape", 0x01000000, false, 0x1B},
    {"Space", 0x20, false, 0x20},
    {"Backspace", 0x01000003, false, 0x08},
    {"Tab", 0x01000001, false, 0x09},
    {"Shift+Tab", 0x01000002, false, 0x09},
    {"Print", 0x01000009, false, 0x2C},
    {"SysReq", 0x0100000a, false, 0x2C},
    {"Shift", 0x01000020, false, 0x10},
    {"Control", 0x01000021, false, 0x11},
    {"Alt", 0x01000023, false, 0x12},
    {"AltGr", 0x01001103, false, 0x12},
    {"Meta", 0x01000022, false, 0x5B},
    {"CapsLock", 0x01000024, false, 0x14},
    {"NumLock", 0x01000025, false, 0x90},
    {"pad 0", 0x30, true, 0x60},
    {"pad 9", 0x39, true, 0x69},
    {"pad * (reset GB)", 0x2a, true, 0x6A},
    {"pad + (fast forward)", 0x2b, true, 0x6B},
    {"pad - (toggle cheats)", 0x2d, true, 0x6D},
    {"pad .", 0x2e, true, 0x6E},
    {"pad /", 0x2f, true, 0x6F},
    {"pad 5 without NumLock", 0x0100000b, true, 0x0C},
    {"main +", 0x2b, false, 0xBB},
    {"main -", 0x2d, false, 0xBD},
    {"main /", 0x2f, false, 0xBF},
    {"Shift+1 is the 1 key", 0x21, false, 0x31},
    {"Shift+9 is the 9 key", 0x28, false, 0x39},
    {"Shift+0 is the 0 key", 0x29, false, 0x30},
    {"Shift+8 is the 8 key", 0x2a, false, 0x38},
    {"underscore is the minus key", 0x5f, false, 0xBD},
    {"apostrophe", 0x27, false, 0xDE},
    {"unknown key", 0x01ffffff, false, -1},
    {"Qt's unknown key code", 0x01ffffff, true, -1},
};

TEST(KeyTranslate, QtKeysGiveWindowsVirtualKeys) {
  // EXPECT_EQ keeps going after a mismatch, so one run reports every failing case by its name.
  for (const keycase& c : keycases)
    EXPECT_EQ(qtkeytovk(c.qtkey, c.keypad), c.vk) << c.name;
}

TEST(KeyTranslate, EveryCodeFitsTheKeyboardDevice) {
  // 0 is no key and 255 means "none" in the settings file; neither may come
  // out of the table.
  auto scan = [](int32_t from, int32_t to) {
    // The upper bound is exclusive, so scan(from, to) checks from up to to - 1.
    for (int32_t qtkey = from; qtkey < to; ++qtkey)
      for (bool keypad : {false, true}) {
        int32_t vk = qtkeytovk(qtkey, keypad);
        // std::hex prints a failing key in hex, the same way the table writes its values.
        EXPECT_TRUE(vk == -1 || (vk > 0 && vk < 255)) << std::hex << qtkey;
      }
  };
  // The second range runs from 0x01000000 to 0x010011FF, which takes in every special-key value in
  // the table, AltGr's 0x01001103 among them.
  scan(0, 0x100);
  scan(0x01000000, 0x01001200);
}

}  // namespace
