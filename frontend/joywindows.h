#pragma once
#include <memory>

#include "frontend/joybase.h"
#include "frontend/joysource.h"

class tclock;

// One game controller by its codes:
//   0/1 X low/high, 2/3 Y, 4/5 Z, 6/7 R (beyond a third of the way out),
//   8-39 buttons 1-32, 40-43 hat up/right/down/left (within 60 degrees).
// Reading an idle or absent controller is slow on some systems, so a new
// object reads at most every 0.25 s until it sees the controller move.
class tjoywindows : public tjoybase {
 public:
  static constexpr int codes = 44;

  tjoywindows(int id, std::unique_ptr<tjoysource> source, tclock& clock);

  void poll() override;
  bool isdown(int code) override;
  int codecount() override { return codes; }

  int id() const { return joyid; }
  bool slowpoll() const { return slow; }

 private:
  bool hatdirection(int direction) const;

  int joyid;
  std::unique_ptr<tjoysource> source;
  tclock& clock;
  bool slow = true;
  bool everread = false;
  bool haslast = false;
  double lastread = 0;
  bool valid = false;
  tjoyreading state;
};
