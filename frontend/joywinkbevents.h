#pragma once
#include <cstdint>

#include "frontend/joybase.h"

// The keyboard as the main window's key events report it: a flag per
// Windows virtual-key code, set on key-down and cleared on key-up. Keys only
// arrive while our window has the focus, so nothing here checks it.
//
// A press is latched until a poll has seen it: a tap shorter than a frame
// (key-down and key-up between two polls) still counts as one press.
class tjoywinkbevents : public tjoybase {
 public:
  void poll() override {}
  bool isdown(int code) override;
  int codecount() override { return 255; }

  void keydown(int code) { setkey(code, true); }
  void keyup(int code) { setkey(code, false); }
  // All keys up, as when the window lost the focus with keys held.
  void releaseall();
  // The poll that reads the keys is over: latched taps are let go.
  void polled();

 private:
  void setkey(int code, bool down);

  bool keys[256] = {};
  bool latched[256] = {};  // pressed since the last poll
};
