#include "frontend/joycapture.h"

#include <gtest/gtest.h>

#include <set>

#include "frontend/joybase.h"
#include "tests/frontend/fakeclock.h"

namespace {

class fakedevice : public tjoybase {
 public:
  void poll() override {}
  bool isdown(int code) override { return down.count(code) > 0; }
  int codecount() override { return 255; }
  std::set<int> down;
};

class JoyCapture : public ::testing::Test {
 protected:
  JoyCapture() {
    capture.adddevice(keyboard, -1);
    capture.adddevice(pad3, 3);
  }

  // Polls every 10 ms for `seconds`; the first code taken, if any.
  std::optional<tjoycapture::tcode> pollfor(double seconds) {
    for (double end = clock.t + seconds; clock.t < end; clock.t += 0.01)
      if (auto taken = capture.poll()) return taken;
    return std::nullopt;
  }

  fakeclock clock;
  fakedevice keyboard;
  fakedevice pad3;
  tjoycapture capture{clock};
};

TEST_F(JoyCapture, ACodeHeldForAThirdOfASecondIsTaken) {
  capture.start();
  keyboard.down = {0x41};
  EXPECT_FALSE(pollfor(0.25));
  auto taken = pollfor(0.2);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, (tjoycapture::tcode{0, 0x41}));
  EXPECT_FALSE(capture.released(*taken));
  keyboard.down.clear();
  EXPECT_TRUE(capture.released(*taken));
}

TEST_F(JoyCapture, KeysHeldAtTheStartAreIgnoredUntilReleased) {
  keyboard.down = {0x10};
  capture.start();
  EXPECT_FALSE(pollfor(1));
  keyboard.down.clear();
  capture.poll();
  keyboard.down = {0x10};
  EXPECT_TRUE(pollfor(0.5));
}

TEST_F(JoyCapture, TwoKeysDownTogetherGiveTheLowerOne) {
  capture.start();
  keyboard.down = {0x53, 0x41};
  auto taken = pollfor(1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->code, 0x41);
}

TEST_F(JoyCapture, TwoKeysDownAtDifferentMomentsWaitForOneToBeReleased) {
  capture.start();
  keyboard.down = {0x53};
  capture.poll();
  clock.t += 0.1;
  keyboard.down = {0x53, 0x41};
  EXPECT_FALSE(pollfor(1));
  keyboard.down = {0x53};
  auto taken = pollfor(0.05);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->code, 0x53);
}

TEST_F(JoyCapture, AfterAControllerCodeOnlyThatControllerCounts) {
  capture.start();
  pad3.down = {9};
  auto taken = pollfor(0.5);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->device, 1);
  EXPECT_EQ(capture.controller(), 3);
  pad3.down.clear();
  keyboard.down = {0x41};
  EXPECT_FALSE(pollfor(1));
  pad3.down = {12};
  EXPECT_TRUE(pollfor(0.5));
}

}  // namespace
