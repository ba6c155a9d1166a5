/*
 * Each frame, pollinput builds an action bit mask per player from the key and controller bindings,
 * stores it and reports only the changed bits to the target. autofire then toggles A and B from
 * those stored masks while a rapid action is held, so it must run after pollinput.
 */
#include "frontend/joypadinput.h"

#include <utility>

#include "frontend/joywindows.h"
#include "base/settings.h"

void tjoypadinput::setupdevices(const settingsblock& s, const tcontrolleropener& opener,
                                tclock& clock) {
  keys = std::make_unique<tjoywinkbevents>();
  for (int p = 0; p < joyplayercount; ++p) {
    controllers[p].reset();
    int num = s.joysticknum[p];
    if (num <= 0) continue;
    // Without an opener the tjoywindows is still created with a null source; it then reads as
    // invalid and reports every code up.
    std::unique_ptr<tjoysource> source = opener ? opener(num - 1) : nullptr;
    controllers[p] = std::make_unique<tjoywindows>(num - 1, std::move(source), clock);
  }
}

void tjoypadinput::setcontroller(int player, std::unique_ptr<tjoybase> device) {
  controllers[player] = std::move(device);
}

uint32_t tjoypadinput::readmask(const settingsblock& s, int player, bool windowactive) {
  uint32_t mask = 0;
  keys->poll();
  for (int j = 0; j < joyactioncount; ++j)
    if (keys->isdown(s.joykeys[player][j])) mask |= 1u << j;
  tjoybase* pad = controllers[player].get();
  if (!pad) return mask;
  pad->poll();
  // The controller is polled even when JoyFocus leaves it out, so its state stays current; only
  // its bits are dropped.
  if (!windowactive && s.JoyFocus) return mask;
  for (int j = 0; j < joyactioncount; ++j)
    if (pad->isdown(s.joybuttons[player][j])) mask |= 1u << j;
  return mask;
}

void tjoypadinput::pollinput(const settingsblock& s, bool windowactive, tjoypadtarget& target) {
  for (int p = 0; p < joyplayercount; ++p) {
    uint32_t newmask = readmask(s, p, windowactive);
    // XOR keeps just the changed bits: going from 0b10001 to 0b00001 leaves bit 4 (A) to report.
    uint32_t diff = newmask ^ masks[p];
    masks[p] = newmask;
    for (int j = 0; j < joyactioncount; ++j)
      if (diff & (1u << j)) changed(p, j, newmask, target);
  }
  // After all players: one key may be bound for several.
  keys->polled();
}

void tjoypadinput::changed(int player, int action, uint32_t newmask, tjoypadtarget& target) {
  bool down = (newmask >> action) & 1;
  target.inputchanged();
  if (action < joybuttoncount) {
    target.setjoybit(player, action, down);
  } else if (action == joyrapida || action == joyrapidb) {
    // The plain binding takes over again when the rapid one is let go.
    int button = action == joyrapida ? joya : joyb;
    // Pressing a rapid action sends nothing here; autofire drives the button while it is held.
    if (!down) target.setjoybit(player, button, (newmask >> button) & 1);
  } else if (action == joyfastforward) {
    target.setfastforward(down);
  } else if (down) {
    target.hotkey(static_cast<tjoyaction>(action));
  }
}

void tjoypadinput::autofire(tjoypadtarget& target) {
  for (int p = 0; p < joyplayercount; ++p) {
    int32_t before = firecounter[p]++;
    bool rapida = (masks[p] >> joyrapida) & 1;
    bool rapidb = (masks[p] >> joyrapidb) & 1;
    if (!rapida && !rapidb) {
      firecounter[p] = -1;
      continue;
    }
    // -1 first, so the first frame presses.
    bool pressed = before & 1;
    if (rapida) target.setjoybit(p, joya, pressed);
    if (rapidb) target.setjoybit(p, joyb, pressed);
  }
}
