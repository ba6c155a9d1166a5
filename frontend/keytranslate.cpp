#include "frontend/keytranslate.h"

#include <span>

namespace {

// Qt key codes first..last map to virtual keys vk, vk + 1, ...
struct tkeyrange {
  int32_t first;
  int32_t last;
  int32_t vk;
};

constexpr tkeyrange keytable[] = {
    // Letters and digits share their ASCII codes with the virtual keys.
    {0x41, 0x5a, 0x41},                  // Key_A .. Key_Z
    {0x30, 0x39, 0x30},                  // Key_0 .. Key_9
    {0x01000030, 0x01000047, 0x70},      // Key_F1 .. Key_F24 -> VK_F1 ..
    {0x20, 0x20, 0x20},                  // Key_Space
    {0x01000000, 0x01000000, 0x1B},      // Key_Escape
    {0x01000001, 0x01000001, 0x09},      // Key_Tab
    {0x01000002, 0x01000002, 0x09},      // Key_Backtab (Shift+Tab)
    {0x01000003, 0x01000003, 0x08},      // Key_Backspace
    {0x01000004, 0x01000004, 0x0D},      // Key_Return
    {0x01000005, 0x01000005, 0x0D},      // Key_Enter (on the pad)
    {0x01000006, 0x01000006, 0x2D},      // Key_Insert
    {0x01000007, 0x01000007, 0x2E},      // Key_Delete
    {0x01000008, 0x01000008, 0x13},      // Key_Pause
    {0x01000009, 0x01000009, 0x2C},      // Key_Print -> VK_SNAPSHOT
    {0x0100000a, 0x0100000a, 0x2C},      // Key_SysReq (Alt+Print)
    {0x0100000b, 0x0100000b, 0x0C},      // Key_Clear (pad 5 without NumLock)
    {0x01000010, 0x01000010, 0x24},      // Key_Home
    {0x01000011, 0x01000011, 0x23},      // Key_End
    {0x01000012, 0x01000012, 0x25},      // Key_Left
    {0x01000013, 0x01000013, 0x26},      // Key_Up
    {0x01000014, 0x01000014, 0x27},      // Key_Right
    {0x01000015, 0x01000015, 0x28},      // Key_Down
    {0x01000016, 0x01000016, 0x21},      // Key_PageUp -> VK_PRIOR
    {0x01000017, 0x01000017, 0x22},      // Key_PageDown -> VK_NEXT
    // Key messages name a modifier without its side.
    {0x01000020, 0x01000020, 0x10},      // Key_Shift
    {0x01000021, 0x01000021, 0x11},      // Key_Control
    {0x01000022, 0x01000022, 0x5B},      // Key_Meta -> VK_LWIN
    {0x01000023, 0x01000023, 0x12},      // Key_Alt -> VK_MENU
    {0x01001103, 0x01001103, 0x12},      // Key_AltGr -> VK_MENU
    {0x01000024, 0x01000024, 0x14},      // Key_CapsLock -> VK_CAPITAL
    {0x01000025, 0x01000025, 0x90},      // Key_NumLock
    {0x01000026, 0x01000026, 0x91},      // Key_ScrollLock -> VK_SCROLL
    {0x01000053, 0x01000053, 0x5B},      // Key_Super_L -> VK_LWIN
    {0x01000054, 0x01000054, 0x5C},      // Key_Super_R -> VK_RWIN
    {0x01000055, 0x01000055, 0x5D},      // Key_Menu -> VK_APPS
    {0x01000058, 0x01000058, 0x2F},      // Key_Help
    {0x01000070, 0x01000070, 0xAE},      // Key_VolumeDown
    {0x01000071, 0x01000071, 0xAD},      // Key_VolumeMute
    {0x01000072, 0x01000072, 0xAF},      // Key_VolumeUp
    {0x01000080, 0x01000080, 0xB3},      // Key_MediaPlay -> VK_MEDIA_PLAY_PAUSE
    {0x01000086, 0x01000086, 0xB3},      // Key_MediaTogglePlayPause
    {0x01000081, 0x01000081, 0xB2},      // Key_MediaStop
    {0x01000082, 0x01000082, 0xB1},      // Key_MediaPrevious
    {0x01000083, 0x01000083, 0xB0},      // Key_MediaNext
    // Punctuation, and the shifted symbols of the US layout on their keys.
    {0x3b, 0x3b, 0xBA},                  // Key_Semicolon -> VK_OEM_1
    {0x3a, 0x3a, 0xBA},                  // Key_Colon
    {0x3d, 0x3d, 0xBB},                  // Key_Equal -> VK_OEM_PLUS
    {0x2b, 0x2b, 0xBB},                  // Key_Plus
    {0x2c, 0x2c, 0xBC},                  // Key_Comma -> VK_OEM_COMMA
    {0x3c, 0x3c, 0xBC},                  // Key_Less
    {0x2d, 0x2d, 0xBD},                  // Key_Minus -> VK_OEM_MINUS
    {0x5f, 0x5f, 0xBD},                  // Key_Underscore
    {0x2e, 0x2e, 0xBE},                  // Key_Period -> VK_OEM_PERIOD
    {0x3e, 0x3e, 0xBE},                  // Key_Greater
    {0x2f, 0x2f, 0xBF},                  // Key_Slash -> VK_OEM_2
    {0x3f, 0x3f, 0xBF},                  // Key_Question
    {0x60, 0x60, 0xC0},                  // Key_QuoteLeft -> VK_OEM_3
    {0x7e, 0x7e, 0xC0},                  // Key_AsciiTilde
    {0x5b, 0x5b, 0xDB},                  // Key_BracketLeft -> VK_OEM_4
    {0x7b, 0x7b, 0xDB},                  // Key_BraceLeft
    {0x5c, 0x5c, 0xDC},                  // Key_Backslash -> VK_OEM_5
    {0x7c, 0x7c, 0xDC},                  // Key_Bar
    {0x5d, 0x5d, 0xDD},                  // Key_BracketRight -> VK_OEM_6
    {0x7d, 0x7d, 0xDD},                  // Key_BraceRight
    {0x27, 0x27, 0xDE},                  // Key_Apostrophe -> VK_OEM_7
    {0x22, 0x22, 0xDE},                  // Key_QuoteDbl
    {0x29, 0x29, 0x30},                  // Key_ParenRight -> 0
    {0x21, 0x21, 0x31},                  // Key_Exclam -> 1
    {0x40, 0x40, 0x32},                  // Key_At -> 2
    {0x23, 0x23, 0x33},                  // Key_NumberSign -> 3
    {0x24, 0x24, 0x34},                  // Key_Dollar -> 4
    {0x25, 0x25, 0x35},                  // Key_Percent -> 5
    {0x5e, 0x5e, 0x36},                  // Key_AsciiCircum -> 6
    {0x26, 0x26, 0x37},                  // Key_Ampersand -> 7
    {0x2a, 0x2a, 0x38},                  // Key_Asterisk -> 8
    {0x28, 0x28, 0x39},                  // Key_ParenLeft -> 9
    // Letters of European layouts, where Windows puts them.
    {0xc4, 0xc4, 0xDE},                  // Key_Adiaeresis -> VK_OEM_7
    {0xd6, 0xd6, 0xC0},                  // Key_Odiaeresis -> VK_OEM_3
    {0xdc, 0xdc, 0xBA},                  // Key_Udiaeresis -> VK_OEM_1
    {0xdf, 0xdf, 0xDB},                  // Key_ssharp -> VK_OEM_4
};

// Keys of the numeric pad that have codes of their own. The pad's other
// keys (Enter, and Home, cursor keys etc. without NumLock) are the same as
// the main keys'.
constexpr tkeyrange keypadtable[] = {
    {0x30, 0x39, 0x60},  // Key_0 .. Key_9 -> VK_NUMPAD0 ..
    {0x2a, 0x2a, 0x6A},  // Key_Asterisk -> VK_MULTIPLY
    {0x2b, 0x2b, 0x6B},  // Key_Plus -> VK_ADD
    {0x2d, 0x2d, 0x6D},  // Key_Minus -> VK_SUBTRACT
    {0x2e, 0x2e, 0x6E},  // Key_Period -> VK_DECIMAL
    {0x2c, 0x2c, 0x6E},  // Key_Comma (decimal key of some layouts)
    {0x2f, 0x2f, 0x6F},  // Key_Slash -> VK_DIVIDE
};

int32_t lookup(std::span<const tkeyrange> table, int32_t qtkey) {
  for (const tkeyrange& row : table)
    if (qtkey >= row.first && qtkey <= row.last) return row.vk + (qtkey - row.first);
  return -1;
}

}  // namespace

int32_t qtkeytovk(int32_t qtkey, bool keypad) {
  if (keypad) {
    int32_t vk = lookup(keypadtable, qtkey);
    if (vk >= 0) return vk;
  }
  return lookup(keytable, qtkey);
}
