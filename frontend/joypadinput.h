#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "frontend/joyactions.h"
#include "frontend/joybase.h"
#include "frontend/joysource.h"
#include "frontend/joywinkbevents.h"

struct settingsblock;
class tclock;

// What the players' actions drive.
class tjoypadtarget {
 public:
  virtual ~tjoypadtarget() = default;

  // Game Boy buttons 0-7 of a player.
  virtual void setjoybit(int player, int bit, bool pressed) = 0;
  // Any action changed state (the window hides the mouse cursor).
  virtual void inputchanged() {}
  virtual void setfastforward(bool held) { (void)held; }
  // "quick load" to "save screenshot" were pressed.
  virtual void hotkey(tjoyaction action) { (void)action; }
};

// Turns the players' key and controller bindings into action masks once
// per frame and passes the changes on; also makes "rapid A" and "rapid B"
// blink.
class tjoypadinput {
 public:
  // Opens controller `id` (0-based system id); null when there is none.
  using tcontrolleropener = std::function<std::unique_ptr<tjoysource>(int id)>;

  // The keyboard device is re-created with all keys up; each player whose
  // JoystickNum is above 0 gets controller JoystickNum - 1.
  void setupdevices(const settingsblock& s, const tcontrolleropener& opener, tclock& clock);
  // A device of any kind for a player (tests, or a platform's own).
  void setcontroller(int player, std::unique_ptr<tjoybase> device);

  tjoywinkbevents& keyboard() { return *keys; }

  // Reads every device; controllers count only when `windowactive` or
  // JoyFocus is off.
  void pollinput(const settingsblock& s, bool windowactive, tjoypadtarget& target);
  // Once per frame after pollinput.
  void autofire(tjoypadtarget& target);

  uint32_t mask(int player) const { return masks[player]; }

 private:
  uint32_t readmask(const settingsblock& s, int player, bool windowactive);
  void changed(int player, int action, uint32_t newmask, tjoypadtarget& target);

  std::unique_ptr<tjoywinkbevents> keys = std::make_unique<tjoywinkbevents>();
  std::unique_ptr<tjoybase> controllers[joyplayercount];
  uint32_t masks[joyplayercount] = {};
  int32_t firecounter[joyplayercount] = {-1, -1, -1, -1};
};
