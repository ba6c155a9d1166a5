#include "frontend/vblankwait.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "frontend/precisetime.h"

namespace {

constexpr int calibrationwaits = 5;
constexpr double resyncinterval = 0.2;
constexpr int maxperiods = 40;
constexpr int settlingestimates = 50;

double fraction(double x) { return x - std::floor(x); }

}  // namespace

tvblankwait::tvblankwait(tclock& clock, std::function<void()> realwait)
    : clock(clock), realwait(std::move(realwait)) {}

void tvblankwait::wait() {
  if (!calibrated)
    calibrate();
  else if (clock.monotonic() < nextresync)
    waitpredicted();
  else
    resync();
}

// Five real vblanks in a row give the first period and phase.
void tvblankwait::calibrate() {
  boostpriority();
  double times[calibrationwaits];
  for (double& t : times) {
    realwait();
    ++realcount;
    t = clock.monotonic();
  }
  restorepriority();

  // The middle half of all pairwise estimates, so one late wake-up does
  // not spoil the period.
  std::vector<double> estimates;
  for (int j = 0; j < calibrationwaits; ++j)
    for (int k = 0; k < calibrationwaits; ++k)
      if (j != k) estimates.push_back((times[k] - times[j]) / (k - j));
  std::sort(estimates.begin(), estimates.end());
  size_t quarter = estimates.size() / 4;
  double sum = 0;
  for (size_t i = quarter; i < estimates.size() - quarter; ++i) sum += estimates[i];
  frameperiod = sum / static_cast<double>(estimates.size() - 2 * quarter);
  if (!(frameperiod > 0)) return;  // a back end that does not wait: try again

  double average = 0;
  for (double t : times) average += t / calibrationwaits;
  framephase = fraction(average / frameperiod);
  for (double t : times) record(t);
  calibrated = true;
  nextresync = clock.monotonic() + resyncinterval;
}

// The time of the next predicted vblank after `now`.
double tvblankwait::predicted(double now) const {
  double h = now / frameperiod - framephase;
  return (std::floor(h) + 1 + framephase) * frameperiod;
}

void tvblankwait::waitpredicted() {
  double target = predicted(clock.monotonic());
  // Millisecond sleeps until close, then one short sleep to the moment:
  // our sleeps are precise to well below a millisecond.
  while (target - clock.monotonic() > 0.002) clock.sleep(0.001);
  double rest = target - clock.monotonic();
  if (rest > 0) clock.sleep(rest);
}

void tvblankwait::resync() {
  boostpriority();
  double target = predicted(clock.monotonic());
  double early = target - 0.004 - clock.monotonic();
  if (early > 0) clock.sleep(early);
  realwait();
  ++realcount;
  double t = clock.monotonic();
  restorepriority();
  record(t);
  reestimate();
  nextresync = clock.monotonic() + resyncinterval;
}

void tvblankwait::record(double t) {
  ring[ringnext] = t;
  ringnext = (ringnext + 1) % ringsize;
  ringfill = std::min(ringfill + 1, ringsize);
}

void tvblankwait::reestimate() {
  std::vector<double> times;
  int first = ringfill < ringsize ? 0 : ringnext;
  for (int i = 0; i < ringfill; ++i) times.push_back(ring[(first + i) % ringsize]);

  double sum = 0;
  int used = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    double gap = times[i] - times[i - 1];
    double n = std::max(1.0, std::round(gap / frameperiod));
    if (n >= maxperiods) continue;
    sum += gap / n;
    ++used;
  }
  if (used > 0) {
    double average = sum / used;
    frameperiod = reestimates < settlingestimates ? average : (39 * frameperiod + average) / 40;
    ++reestimates;
  }
  if (!estimatephase()) startover();
}

// False when the recorded times no longer agree on one phase.
bool tvblankwait::estimatephase() {
  std::vector<double> phases;
  for (int i = 0; i < ringfill; ++i) phases.push_back(fraction(ring[i] / frameperiod));
  bool high = std::any_of(phases.begin(), phases.end(), [](double p) { return p > 0.75; });
  bool low = std::any_of(phases.begin(), phases.end(), [](double p) { return p < 0.25; });
  double sum = 0;
  for (double& p : phases) {
    // Around the wrap the low ones belong after the high ones.
    if (high && low && p < 0.25) p += 1;
    sum += p;
  }
  double average = sum / static_cast<double>(phases.size());
  framephase = fraction(average);
  int off = 0;
  for (double p : phases) {
    double d = std::fabs(p - average);
    if (std::min(d, 1 - d) > 0.1) ++off;
  }
  return off <= 3;
}

void tvblankwait::startover() {
  calibrated = false;
  ringfill = 0;
  ringnext = 0;
  reestimates = 0;
}
