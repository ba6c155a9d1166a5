#include "frontend/precisetime.h"

#include <gtest/gtest.h>

#include "tests/frontend/fakeclock.h"

namespace {

TEST(PreciseTime, NeverGoesBack) {
  fakeclock clock;
  tprecisetime time(clock);
  clock.t = 50;
  EXPECT_DOUBLE_EQ(time.precise(), 50);
  clock.t = 49;
  EXPECT_DOUBLE_EQ(time.precise(), 50 + 1e-6);
  clock.t = 49.5;
  EXPECT_DOUBLE_EQ(time.precise(), 50 + 2e-6);
  clock.t = 60;
  EXPECT_DOUBLE_EQ(time.precise(), 60);
}

TEST(PreciseTime, WallClockIgnoresSmallStepsBackOnly) {
  fakeclock clock;
  tprecisetime time(clock);
  clock.wall = 1.7e9L;
  EXPECT_EQ(time.wall(), 1.7e9L);
  clock.wall = 1.7e9L - 1.0L;  // within 1.5 s: held just above the last value
  EXPECT_EQ(time.wall(), 1.7e9L + 1e-7L);
  clock.wall = 1.7e9L - 10.0L;  // the system time was set back: follow it
  EXPECT_EQ(time.wall(), 1.7e9L - 10.0L);
}

TEST(PreciseTime, GlobalClocksReadTheInstalledClock) {
  fakeclock clock;
  setcurrentclock(&clock);
  clock.t = 12.5;
  EXPECT_DOUBLE_EQ(preciseclock(), 12.5);
  EXPECT_EQ(unixclock(), clock.wall);
  setcurrentclock(nullptr);
  EXPECT_GE(preciseclock(), 0);
}

TEST(PreciseTime, PriorityRestoresNestAndNeverGoBelowZero) {
  int before = prioritynesting();
  boostpriority();
  boostpriority();
  restorepriority();
  EXPECT_EQ(prioritynesting(), before + 1);
  restorepriority();
  restorepriority();
  EXPECT_EQ(prioritynesting(), 0);
}

}  // namespace
