#include "frontend/vsyncstate.h"

#include "base/settings.h"

namespace {

bool near60(double hz) { return hz > 59 && hz < 61; }

// Presenting this often can only mean it does not wait for the display.
constexpr double fastestperiod = 1.0 / 140;
constexpr int32_t checkpresentations = 12;

}  // namespace

bool tvsyncstate::want(int32_t vsyncmode, double speed, double refresh) {
  vsyncreason = noerror;
  bool sixty = near60(refresh) && near60(speed * lcdrate);
  switch (vsyncmode) {
    case vsyncevery:
    case vsyncsecond:
    case vsyncthird:
    case vsynctimedwait:
      wanted = true;
      break;
    case vsyncoff:
      wanted = false;
      vsyncreason = disabled;
      break;
    default:  // vsyncauto and vsyncifsixty: only where the display matches the game
      wanted = sixty;
      if (!sixty) vsyncreason = not60hz;
      break;
  }
  return wanted;
}

void tvsyncstate::created(bool canwait, int32_t vsyncmode, bool joysleep, double speed,
                          double refresh, double now) {
  vsyncok = wanted && canwait;
  if (wanted && !canwait) vsyncreason = notsupported;
  vsynctimed = vsyncok && (vsyncmode == vsynctimedwait || vsyncmode == vsyncauto);
  joysleepon = joysleep && vsyncok && (!vsynctimed || speed * lcdrate <= refresh);
  checkstart = now;
  checkcount = 0;
}

void tvsyncstate::presented(double now) {
  if (!vsyncok || ++checkcount != checkpresentations) return;
  if ((now - checkstart) / checkpresentations < fastestperiod) {
    vsyncok = false;
    vsynctimed = false;
    vsyncreason = runtimedetection;
  }
}

const char* tvsyncstate::reasontext(int32_t reason) {
  static const char* const texts[] = {"no error", "runtime detection", "display is not 60 Hz",
                                      "not supported by graphics output", "disabled in config"};
  return reason >= 0 && reason <= disabled ? texts[reason] : "";
}
