#pragma once
#include <string>

// The main window as the main loop sees it. The loop runs on the GUI thread
// and owns no window: everything it needs from the window system goes
// through this interface, so it runs (and is tested) without a display.
// The desktop program's main window implements it; the operations with a
// body are optional and do nothing by default.
class twindowobject {
 public:
  virtual ~twindowobject() = default;

  // --- window system ------------------------------------------------------
  // Lets the window system handle whatever is pending (menu commands, key
  // events, timers, paint requests) and returns; never blocks.
  virtual void processmessages() = 0;
  virtual void setcaption(const std::string& text) = 0;
  // The drawing area has no height (the window is minimised): frames need
  // not be drawn and vsync cannot pace the loop.
  virtual bool minimised() = 0;
  // The main window is the active window (controllers obey JoyFocus).
  virtual bool focused() = 0;
  // A joypad input changed: hide the mouse cursor over the window until the
  // mouse moves again.
  virtual void hidecursor() = 0;
  // A modal message box with an OK button.
  virtual void showmessage(const std::string& text, const std::string& caption) = 0;
  // The display's refresh rate in Hz; 0 when unknown.
  virtual double refreshrate() { return 0; }
  // When the window is docked in another one (the debugger's), that one
  // shows the caption without the status text.
  virtual void setembeddercaption(const std::string&) {}

  // --- settings -----------------------------------------------------------
  // First step of applying settings, after the loop re-created its input
  // devices: the window's own part (viewers, dialogs, the hotkey timer).
  virtual void reinitdevices() {}
  // Last step of applying settings: refresh viewers, lay the window out
  // again (re-creating the picture output when asked) and resume a pause or
  // arm the start timer.
  virtual void settingsapplied(bool recreateoutput) { (void)recreateoutput; }

  // --- secondary windows --------------------------------------------------
  // The debugger holds the machine stopped in a break.
  virtual bool debuggerstopped() { return false; }
  // "pause" with DebugEsc on: break into the debugger.
  virtual void opendebugger() {}
  // Called when the frame loop starts and after it ended.
  virtual void loopstarted() {}
  virtual void loopended() {}
  // Once per frame with the CPU's busy and total units (CpuMeter).
  virtual void cpumeter(int busyunits, int totalunits) { (void)busyunits, (void)totalunits; }
  // The "toggle cheats" hotkey and the per-frame cheat application; both do
  // nothing while the cheat window does not exist.
  virtual void togglecheats() {}
  virtual void applycheats() {}
};
