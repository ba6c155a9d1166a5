#include "frontend/joypadinput.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/joywindows.h"
#include "base/settings.h"
#include "tests/frontend/fakeclock.h"

namespace {

// Records what the input mapping passes on, one text per event.
class recordtarget : public tjoypadtarget {
 public:
  void setjoybit(int player, int bit, bool pressed) override {
    events.push_back("p" + std::to_string(player) + " bit" + std::to_string(bit) +
                     (pressed ? " down" : " up"));
  }
  void inputchanged() override { ++changes; }
  void setfastforward(bool held) override { events.push_back(held ? "ff on" : "ff off"); }
  void hotkey(tjoyaction action) override { events.push_back(joyactionnames[action]); }

  std::vector<std::string> take() { return std::exchange(events, {}); }

  std::vector<std::string> events;
  int changes = 0;
};

// A controller whose reading the test sets.
class fakesource : public tjoysource {
 public:
  bool read(tjoyreading& out) override {
    ++reads;
    if (!ok) return false;
    out = reading;
    return true;
  }
  tjoyreading reading;
  bool ok = true;
  int reads = 0;
};

using strings = std::vector<std::string>;

class JoypadInput : public ::testing::Test {
 protected:
  JoypadInput() {
    setdefaults(s);
    input.setupdevices(s, {}, clock);
  }

  strings frame(bool active = true) {
    input.pollinput(s, active, target);
    input.autofire(target);
    return target.take();
  }
  void key(int vk, bool down) {
    if (down)
      input.keyboard().keydown(vk);
    else
      input.keyboard().keyup(vk);
  }

  settingsblock s;
  fakeclock clock;
  tjoypadinput input;
  recordtarget target;
};

TEST_F(JoypadInput, TapBetweenTwoPollsIsOnePress) {
  key(0x53, true);  // S is A
  key(0x53, false);
  EXPECT_EQ(frame(), strings{"p0 bit4 down"});
  EXPECT_EQ(frame(), strings{"p0 bit4 up"});
  EXPECT_EQ(frame(), strings{});

  key(0x53, true);
  EXPECT_EQ(frame(), strings{"p0 bit4 down"});
  key(0x53, false);
  key(0x53, true);
  key(0x53, false);
  EXPECT_EQ(frame(), strings{}) << "a second tap while held keeps it down one more frame";
  EXPECT_EQ(frame(), strings{"p0 bit4 up"});

  key(0x53, true);
  key(0x53, false);
  input.keyboard().releaseall();
  EXPECT_EQ(frame(), strings{}) << "losing the focus lets go of taps too";
}

TEST_F(JoypadInput, DefaultKeysDriveTheButtonsOfPlayersZeroAndOne) {
  key(0x27, true);  // cursor right
  key(0x53, true);  // S is A
  key(0x38, true);  // 8 is player 1's start
  EXPECT_EQ(frame(), (strings{"p0 bit0 down", "p0 bit4 down", "p1 bit7 down"}));
  EXPECT_EQ(frame(), strings{});
  key(0x27, false);
  EXPECT_EQ(frame(), strings{"p0 bit0 up"});
  EXPECT_EQ(target.changes, 4);
}

TEST_F(JoypadInput, RapidABlinksAndHandsBackToTheAKey) {
  s.joykeys[0][joyrapida] = 0x5A;  // Z
  key(0x5A, true);
  strings seen;
  for (int i = 0; i < 4; ++i)
    for (const std::string& e : frame()) seen.push_back(e);
  EXPECT_EQ(seen, (strings{"p0 bit4 down", "p0 bit4 up", "p0 bit4 down", "p0 bit4 up"}));

  key(0x53, true);  // the plain A key goes down while rapid A is held
  frame();
  key(0x5A, false);
  strings release = frame();
  ASSERT_FALSE(release.empty());
  EXPECT_EQ(release.back(), "p0 bit4 down");
}

TEST_F(JoypadInput, FastForwardFollowsTheKeyAndCommandsActOnPressOnly) {
  key(0x6B, true);  // pad +
  key(0x71, true);  // F2
  EXPECT_EQ(frame(), (strings{"ff on", "quick save"}));
  EXPECT_EQ(frame(), strings{});
  key(0x6B, false);
  key(0x71, false);
  EXPECT_EQ(frame(), strings{"ff off"});
}

TEST_F(JoypadInput, EveryHotkeyReachesItsCommand) {
  s.joykeys[0][joyscreenshot] = 0x50;  // P
  for (int action = joyquickload; action <= joyscreenshot; ++action) {
    key(s.joykeys[0][action], true);
    EXPECT_EQ(frame(), strings{joyactionnames[action]});
    key(s.joykeys[0][action], false);
    frame();
  }
}

TEST_F(JoypadInput, UnassignedCodesNeverMatch) {
  for (int j = 0; j < joyactioncount; ++j) s.joykeys[0][j] = j % 2 ? 255 : -1;
  key(255, true);
  key(0, true);
  EXPECT_EQ(frame(), strings{});
}

TEST_F(JoypadInput, ControllerObeysJoyFocus) {
  auto source = std::make_unique<fakesource>();
  fakesource* pad = source.get();
  input.setcontroller(0, std::make_unique<tjoywindows>(0, std::move(source), clock));
  s.joybuttons[0][joya] = 8;  // button 1
  pad->reading.buttons = 1;

  s.JoyFocus = true;
  EXPECT_EQ(frame(false), strings{});
  key(0x41, true);  // the keyboard still works: its events only come with the focus
  EXPECT_EQ(frame(false), strings{"p0 bit5 down"});
  clock.t += 1;
  EXPECT_EQ(frame(true), strings{"p0 bit4 down"});

  s.JoyFocus = false;
  pad->reading.buttons = 0;
  clock.t += 1;
  EXPECT_EQ(frame(false), strings{"p0 bit4 up"});
}

TEST_F(JoypadInput, SetupOpensTheConfiguredControllers) {
  std::vector<int> opened;
  s.joysticknum[1] = 3;
  input.setupdevices(
      s,
      [&opened](int id) {
        opened.push_back(id);
        return std::make_unique<fakesource>();
      },
      clock);
  EXPECT_EQ(opened, std::vector<int>{2});
}

TEST_F(JoypadInput, SetupReleasesAllKeys) {
  key(0x27, true);
  input.setupdevices(s, {}, clock);
  EXPECT_FALSE(input.keyboard().isdown(0x27));
}

// --- one controller ------------------------------------------------------------

struct padcase {
  const char* name;
  tjoyreading reading;
  std::vector<int> active;
};

tjoyreading axes(uint32_t x, uint32_t y, uint32_t z = 0x7FFF, uint32_t r = 0x7FFF) {
  tjoyreading reading;
  reading.x = x;
  reading.y = y;
  reading.z = z;
  reading.r = r;
  return reading;
}
tjoyreading buttons(uint32_t mask) {
  tjoyreading reading;
  reading.buttons = mask;
  return reading;
}
tjoyreading hat(int32_t pov) {
  tjoyreading reading;
  reading.pov = pov;
  return reading;
}

TEST(JoyController, CodesFollowTheReading) {
  const padcase cases[] = {
      {"centred", tjoyreading{}, {}},
      {"x just low", axes(0x43FF, 0x7FFF), {0}},
      {"x at the low threshold", axes(0x4400, 0x7FFF), {}},
      {"x just high", axes(0xBC00, 0x7FFF), {1}},
      {"x at the high threshold", axes(0xBBFF, 0x7FFF), {}},
      {"y low, z high, r low", axes(0x7FFF, 0, 0xFFFF, 0), {2, 5, 6}},
      {"button 1", buttons(1), {8}},
      {"buttons 2 and 32", buttons(0x80000002), {9, 39}},
      {"hat up", hat(0), {40}},
      {"hat at 45 degrees", hat(4500), {40, 41}},
      {"hat at 61 degrees", hat(6100), {41}},
      {"hat at 180 degrees", hat(18000), {42}},
      {"hat at 315 degrees", hat(31500), {40, 43}},
      {"hat centred", hat(-1), {}},
      {"hat centred as 65535", hat(65535), {}},
  };
  fakeclock clock;
  for (const padcase& c : cases) {
    auto source = std::make_unique<fakesource>();
    source->reading = c.reading;
    tjoywindows pad(0, std::move(source), clock);
    pad.poll();
    std::vector<int> active;
    for (int code = -1; code <= pad.codecount(); ++code)
      if (pad.isdown(code)) active.push_back(code);
    EXPECT_EQ(active, c.active) << c.name;
  }
}

TEST(JoyController, FailedReadLeavesEveryCodeInactive) {
  fakeclock clock;
  auto source = std::make_unique<fakesource>();
  fakesource* raw = source.get();
  raw->reading = buttons(0xFFFFFFFF);
  tjoywindows pad(0, std::move(source), clock);
  pad.poll();
  EXPECT_TRUE(pad.isdown(8));
  raw->ok = false;
  clock.t += 1;
  pad.poll();
  EXPECT_FALSE(pad.isdown(8));
}

TEST(JoyController, IdleControllerIsReadFourTimesASecondUntilItMoves) {
  fakeclock clock;
  auto source = std::make_unique<fakesource>();
  fakesource* raw = source.get();
  tjoywindows pad(0, std::move(source), clock);
  for (int i = 0; i < 60; ++i) {  // one second of frames
    pad.poll();
    clock.t += 1.0 / 60;
  }
  EXPECT_EQ(raw->reads, 4);
  EXPECT_TRUE(pad.slowpoll());

  raw->reading.buttons = 4;
  clock.t += 1;
  pad.poll();
  EXPECT_FALSE(pad.slowpoll());
  int before = raw->reads;
  for (int i = 0; i < 10; ++i) pad.poll();
  EXPECT_EQ(raw->reads, before + 10);
}

}  // namespace
