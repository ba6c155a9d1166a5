#pragma once
#include <functional>

#include "frontend/joybase.h"

// The keyboard read live rather than through our key events, for the
// capture dialog: a code is down when the key is held now and the given
// window (if any) is active. The window system supplies both answers.
class tjoywinkb : public tjoybase {
 public:
  using tkeystate = std::function<bool(int code)>;
  using twindowactive = std::function<bool()>;

  tjoywinkb(tkeystate keystate, twindowactive windowactive = {});

  void poll() override {}
  bool isdown(int code) override;
  int codecount() override { return 255; }

 private:
  tkeystate keystate;
  twindowactive windowactive;
};
