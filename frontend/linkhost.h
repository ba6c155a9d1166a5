#pragma once
#include <functional>
#include <string>

#include "core/gb.h"
#include "link/gblinksocket.h"

// Connects the link cable to the machine: the serial port is re-planned
// when a connection begins or ends, and the peer's joypad bits go to player
// 1. What the program shows of the link's messages it says in the hooks.
class tlinkhost : public tlinkowner {
 public:
  explicit tlinkhost(tgb& machine) : machine(machine) {}

  void linkserialreset() override;
  void linkjoypad(int button, bool pressed) override;
  void linkchanged() override;
  void linkerror(const std::string& text, const std::string& caption) override;
  void linknotice(const std::string& text) override;

  std::function<void()> changed;
  std::function<void(const std::string& text, const std::string& caption)> error;
  std::function<void(const std::string& text)> notice;

 private:
  tgb& machine;
};
