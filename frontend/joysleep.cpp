/*
 * wait measures the time since its last call, then sleeps before the input read. It skips adapting
 * after a skipped frame or a late frame the pacing wait caused. A phase jump resets its history.
 * Otherwise sleeptime rises in tiny steps while frames stay on time and drops by step after a late
 * one. Growth slows near the largest recent sleep that made a frame late.
 */
#include "frontend/joysleep.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/clock.h"
#include "frontend/precisetime.h"

namespace {

constexpr double step = 0.002;  // how much one late frame takes off

// x brought into [-0.5, 0.5).
double wrapphase(double x) { return x - std::floor(x + 0.5); }

}  // namespace

tjoysleep::tjoysleep(tclock& clock) : clock(&clock) {
  std::fill(std::begin(latehistory), std::end(latehistory), 0.008);
}

void tjoysleep::setrate(double hz) {
  rate = hz > 0 ? hz : 0;
  // Starts at 0.6 of a frame: 10 ms at 60 Hz, or 8 ms when the rate is unknown.
  sleeptime = rate > 0 ? 0.6 / rate : 0.008;
  if (rate > 0) frameperiod = 1 / rate;
  maxsleep = 0.75 * frameperiod;
}

void tjoysleep::wait(bool lastskipped) {
  double now = clock->monotonic();
  double interval = havecall ? now - lastcall : frameperiod;
  havecall = true;
  lastcall = now;
  double extrasleep = extra;
  extra = 0;
  prevlate = late;
  // Late means over 1.4 periods, about 23.3 ms at 60 Hz.
  late = interval > 1.4 * frameperiod;

  if (late && wokeflag) {
    wokeflag = false;
    return;
  }
  if (lastskipped) {
    sleeptime = 0;
    return;
  }
  if (phasejump(now)) return;
  record(now, interval);
  adjust();

  sleeptime = std::clamp(sleeptime, 0.0, maxsleep);
  double total = sleeptime + extrasleep;
  if (total > 0.003) {
    boostpriority();
    // Sleeps of 3 ms or less are not taken; longer ones are rounded to whole milliseconds.
    clock->sleep(std::round(total * 1000) / 1000);
    restorepriority();
  }
}

// The frames moved against the display (a frame was dropped or the
// display changed): what we learned no longer applies.
bool tjoysleep::phasejump(double now) {
  if (historyfill == 0 || !(frameperiod > 0)) return false;
  double here = now / frameperiod;
  double sum = 0;
  for (int i = 0; i < historyfill; ++i) sum += wrapphase(timehistory[i] / frameperiod - here);
  // Each recorded call time becomes its offset from now in frames, wrapped to half a frame either
  // way; an average offset over 0.15 frame means the calls drifted.
  if (std::fabs(sum / historyfill) <= 0.15) return false;
  clearhistory();
  if (prevlate) {
    addlate();
    sleeptime -= step;
  }
  return true;
}

void tjoysleep::record(double now, double interval) {
  // The cap keeps a pause from dragging the estimated period when the rate is unknown.
  interval = std::min(interval, 0.1);
  intervalhistory[historynext] = interval;
  timehistory[historynext] = now;
  historynext = (historynext + 1) % historycount;
  historyfill = std::min(historyfill + 1, historycount);
  // With an unknown rate, the period is a running average that follows longer intervals at 1% and
  // shorter ones at 2% per call.
  if (rate > 0)
    frameperiod = 1 / rate;
  else if (interval > frameperiod)
    frameperiod = 0.99 * frameperiod + 0.01 * interval;
  else
    frameperiod = 0.98 * frameperiod + 0.02 * interval;
  maxsleep = 0.75 * frameperiod;
}

void tjoysleep::adjust() {
  if (late) {
    addlate();
    sleeptime -= step;
  } else if (1.06 * frameperiod < averageinterval()) {
    sleeptime -= step;
    clearhistory();
  } else {
    sleeptime += sleeptime <= latemaximum() - step ? 0.00005 : 0.00001;
    latemax = std::max(latemax, sleeptime);
  }
}

void tjoysleep::addlate() {
  latehistory[latenext] = sleeptime;
  latenext = (latenext + 1) % latecount;
  latemax = 0;
  // The maximum is taken over all eight slots, including the 8 ms fill until it is overwritten.
  for (double s : latehistory) latemax = std::max(latemax, s);
}

double tjoysleep::latemaximum() const { return latemax > 0 ? latemax : maxsleep; }

void tjoysleep::clearhistory() {
  historyfill = 0;
  historynext = 0;
}

double tjoysleep::averageinterval() const {
  double sum = 0;
  // Entries not yet refilled after clearing count as 0.
  for (int i = 0; i < historyfill; ++i) sum += intervalhistory[i];
  return sum / historycount;
}

int tjoysleep::intervals(double* out) const {
  // Once the ring has wrapped, historynext points at the oldest entry.
  int first = historyfill < historycount ? 0 : historynext;
  for (int i = 0; i < historyfill; ++i) out[i] = intervalhistory[(first + i) % historycount];
  return historyfill;
}
