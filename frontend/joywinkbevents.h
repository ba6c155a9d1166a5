#pragma once
#include <cstdint>

#include "frontend/joybase.h"

// The keyboard as the main window's key events report it: a flag per
// Windows virtual-key code, set on key-down and cleared on key-up. Keys only
// arrive while our window has the focus, so nothing here checks it.
class tjoywinkbevents : public tjoybase {
 public:
  void poll() override {}
  bool isdown(int code) override;
  int codecount() override { return 255; }

  void keydown(int code) { setkey(code, true); }
  void keyup(int code) { setkey(code, false); }
  // All keys up, as when the window lost the focus with keys held.
  void releaseall();

 private:
  void setkey(int code, bool down);

  bool keys[256] = {};
};
