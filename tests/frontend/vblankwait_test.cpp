#include "frontend/vblankwait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/frontend/fakeclock.h"

namespace {

// A display refreshing at `hz`, its vblanks at (k + offset) / hz.
struct fakedisplay {
  double hz;
  double offset;
  double next(double t) const { return (std::floor(t * hz - offset + 1e-9) + 1 + offset) / hz; }
  double distance(double t) const {
    double since = std::fmod(t * hz - offset + 100 * hz, 1.0) / hz;
    return std::min(since, 1 / hz - since);
  }
};

TEST(VblankWait, FollowsTheDisplayAskingItFiveTimesASecond) {
  for (fakedisplay display : {fakedisplay{60, 0.37}, fakedisplay{59.94, 0.9}, fakedisplay{75, 0.05}}) {
    fakeclock clock;
    tvblankwait vblank(clock, [&] { clock.t = display.next(clock.t); });
    double worst = 0;
    for (int frame = 0; frame < 4 * 60; ++frame) {
      vblank.wait();
      worst = std::max(worst, display.distance(clock.t));
      clock.t += 0.004;  // the frame's own work
    }
    EXPECT_LT(worst, 0.001) << display.hz << " Hz";
    EXPECT_NEAR(vblank.period(), 1 / display.hz, 1e-7) << display.hz << " Hz";
    int seconds = static_cast<int>(clock.t - 1000);
    EXPECT_NEAR(vblank.realwaits(), 5 + 5 * seconds, 3) << display.hz << " Hz";
  }
}

TEST(VblankWait, StartsOverWhenTheDisplayChanges) {
  fakeclock clock;
  fakedisplay display{60, 0.2};
  tvblankwait vblank(clock, [&] { clock.t = display.next(clock.t); });
  for (int frame = 0; frame < 120; ++frame) vblank.wait();
  display = {75, 0.6};
  double worst = 0;
  for (int frame = 0; frame < 300; ++frame) {
    vblank.wait();
    if (frame >= 200) worst = std::max(worst, display.distance(clock.t));
    clock.t += 0.002;
  }
  EXPECT_LT(worst, 0.001);
  EXPECT_NEAR(vblank.period(), 1 / 75.0, 1e-6);
}

}  // namespace
