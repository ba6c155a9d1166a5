#include "frontend/vsyncstate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct vsynccase {
  int32_t mode;
  double refresh;
  double speed;
  bool canwait;
  bool joysleep;
  bool wanted;
  bool ok;
  bool timed;
  bool joysleepon;
  const char* reason;
};

TEST(VsyncState, DecisionFollowsModeDisplayAndOutput) {
  const vsynccase cases[] = {
      // mode 1 always asks; the output decides
      {1, 60, 1, true, false, true, true, false, false, "no error"},
      {1, 75, 1, true, true, true, true, false, true, "no error"},
      {1, 60, 1, false, false, true, false, false, false, "not supported by graphics output"},
      // 0 and 6 only where the display runs at the game's rate
      {0, 60, 1, true, false, true, true, true, false, "no error"},
      {6, 60, 1, true, false, true, true, false, false, "no error"},
      {0, 75, 1, true, false, false, false, false, false, "display is not 60 Hz"},
      {6, 60, 2, true, false, false, false, false, false, "display is not 60 Hz"},
      {0, 0, 1, true, false, false, false, false, false, "display is not 60 Hz"},
      // 4 never
      {4, 60, 1, true, false, false, false, false, false, "disabled in config"},
      // 5 is timed; the input sleeper only when the game is not faster
      {5, 75, 1, true, true, true, true, true, true, "no error"},
      {5, 100, 2, true, true, true, true, true, false, "no error"},
      {2, 60, 1, true, true, true, true, false, true, "no error"},
  };
  for (const vsynccase& c : cases) {
    tvsyncstate v;
    std::string name = "mode " + std::to_string(c.mode) + " at " + std::to_string(c.refresh);
    EXPECT_EQ(v.want(c.mode, c.speed, c.refresh), c.wanted) << name;
    v.created(c.canwait, c.mode, c.joysleep, c.speed, c.refresh, 0);
    EXPECT_EQ(v.vsyncok, c.ok) << name;
    EXPECT_EQ(v.vsynctimed, c.timed) << name;
    EXPECT_EQ(v.joysleepon, c.joysleepon) << name;
    EXPECT_STREQ(tvsyncstate::reasontext(v.vsyncreason), c.reason) << name;
  }
}

// Presenting 12 times in less than 12/140 s cannot have waited for vblank.
TEST(VsyncState, TooFastPresentationWithdrawsVsync) {
  for (double interval : {0.001, 1.0 / 60}) {
    tvsyncstate v;
    v.want(1, 1, 60);
    v.created(true, 1, false, 1, 60, 10);
    for (int i = 1; i <= 12; ++i) v.presented(10 + i * interval);
    bool tooquick = interval < 1.0 / 140;
    EXPECT_EQ(v.vsyncok, !tooquick);
    EXPECT_STREQ(tvsyncstate::reasontext(v.vsyncreason),
                 tooquick ? "runtime detection" : "no error");
  }
}

}  // namespace
