/*
 * Tests tjoysleep, which paces frames by sleeping, against a fake clock. Each test sets a display
 * rate and then calls wait() through callat, which first moves the fake time to when that call is
 * due. It then checks the sleep length the sleeper keeps. The cases are the starting length,
 * shrinking after late calls, slow growth while on time, no sleep after a skipped frame, and no
 * change after woke().
 */
#include "frontend/joysleep.h"

#include <gtest/gtest.h>

#include "tests/frontend/fakeclock.h"

namespace {

class JoySleep : public ::testing::Test {
 protected:
  // The next call comes `frames` display periods after the previous one
  // (which the sleep itself is part of).
  void callat(int frames, bool lastskipped = false) {
    // due accumulates whole periods from the start, so a call is always placed on the schedule and
    // not after the previous sleep; callat(2) at 60 Hz lands 33.3 ms after the last due time.
    due += frames / 60.0;
    clock.t = due;
    sleeper.wait(lastskipped);
  }

  fakeclock clock;
  tjoysleep sleeper{clock};
  // Declared after clock, so it is initialised from the already-built clock's time.
  double due = clock.t;
};

TEST_F(JoySleep, StartsAtSixTenthsOfAFrame) {
  sleeper.setrate(60);
  // 0.6 of a 60 Hz period is 0.6 × 16.67 ms = 10 ms.
  EXPECT_NEAR(sleeper.sleep(), 0.010, 1e-9);
  callat(1);
  EXPECT_NEAR(clock.slept, 0.010, 1e-4);
}

TEST_F(JoySleep, UnknownRateStartsAtEightMilliseconds) {
  sleeper.setrate(0);
  EXPECT_NEAR(sleeper.sleep(), 0.008, 1e-9);
}

TEST_F(JoySleep, EachLateFrameTakesTwoMillisecondsOff) {
  sleeper.setrate(60);
  callat(1);
  double before = sleeper.sleep();
  callat(2);  // more than 1.4 periods after the previous call
  EXPECT_NEAR(sleeper.sleep(), before - 0.002, 1e-9);
  callat(2);
  EXPECT_NEAR(sleeper.sleep(), before - 0.004, 1e-9);
}

TEST_F(JoySleep, GrowsSlowlyWhileOnTime) {
  sleeper.setrate(60);
  callat(1);
  double before = sleeper.sleep();
  for (int i = 0; i < 10; ++i) callat(1);
  EXPECT_GT(sleeper.sleep(), before);
  EXPECT_LT(sleeper.sleep(), before + 0.001);
}

TEST_F(JoySleep, SkippedFrameDoesNotSleep) {
  sleeper.setrate(60);
  callat(1, true);
  EXPECT_EQ(sleeper.sleep(), 0);
  EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(JoySleep, LateAfterThePacingWaitSleptIsNotCounted) {
  sleeper.setrate(60);
  callat(1);
  double before = sleeper.sleep();
  sleeper.woke();
  callat(2);
  EXPECT_EQ(sleeper.sleep(), before);
}

}  // namespace
