#pragma once
#include <cstdint>

// Whether frames are paced by the display's vertical blank: decided when
// the graphics output is created, and withdrawn when presenting turns out
// to return far faster than any display refreshes.
class tvsyncstate {
 public:
  // Frames per second of the emulated LCD at speed 1.
  static constexpr double lcdrate = 59.727500569605832762;

  enum treason : int32_t {
    noerror = 0,
    runtimedetection = 1,
    not60hz = 2,
    notsupported = 3,
    disabled = 4,
  };

  // Before the output is created: whether to ask it to wait for vblank.
  bool want(int32_t vsyncmode, double speed, double refresh);
  // The output was created; `canwait` is its answer to the request.
  void created(bool canwait, int32_t vsyncmode, bool joysleep, double speed, double refresh,
               double now);
  // Each presentation.
  void presented(double now);

  // "no error", "runtime detection", ... for the system information.
  static const char* reasontext(int32_t reason);

  bool vsyncok = false;
  bool vsynctimed = false;
  bool joysleepon = false;
  int32_t vsyncreason = noerror;

 private:
  bool wanted = false;
  double checkstart = 0;
  int32_t checkcount = 0;
};
