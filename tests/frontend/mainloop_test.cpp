#include "frontend/mainloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cart/romheader.h"
#include "cart/romload.h"
#include "frontend/settings.h"
#include "tests/frontend/fakeclock.h"

namespace {

constexpr double lcdrate = 59.727500569605832762;

// The header bytes the loop and the machine look at; the program is
// JR -2 at 0x100, so the CPU idles while the LCD runs its frames.
std::vector<uint8_t> romimage(bool sgbandcgb) {
  std::vector<uint8_t> image(0x8000, 0);
  image[0x100] = 0x18;
  image[0x101] = 0xFE;
  std::memcpy(&image[0x134], "LOOPTEST", 8);
  if (sgbandcgb) {
    image[0x143] = 0x80;
    image[0x146] = 0x03;
    image[0x14B] = 0x33;
  }
  return image;
}

// A cartridge that counts its battery saves (in a counter that outlives it).
class testcart : public tcart {
 public:
  testcart(int& saves, bool sgbandcgb) : saves(saves), image(romimage(sgbandcgb)) {}
  uint8_t readrom(uint16_t address) override { return address < image.size() ? image[address] : 0; }
  void savebattery() override { ++saves; }
  std::string mappername() override { return "test"; }

 private:
  int& saves;
  std::vector<uint8_t> image;
};

class fakewindow : public twindowobject {
 public:
  void processmessages() override {
    if (onmessages) onmessages();
  }
  void setcaption(const std::string& text) override {
    caption = text;
    captions.push_back(text);
  }
  bool minimised() override { return isminimised; }
  bool focused() override { return true; }
  void hidecursor() override { ++cursorhides; }
  void showmessage(const std::string& text, const std::string& title) override {
    boxes.push_back(title + ": " + text);
  }
  double refreshrate() override { return refresh; }
  bool debuggerstopped() override { return stopped; }
  void opendebugger() override { ++debuggeropens; }

  std::function<void()> onmessages;
  std::string caption;
  std::vector<std::string> captions;
  std::vector<std::string> boxes;
  bool isminimised = false;
  bool stopped = false;
  double refresh = 60;
  int cursorhides = 0;
  int debuggeropens = 0;
};

// Presenting takes a display refresh, as it does with vsync.
class countdraw : public tgbdraw {
 public:
  explicit countdraw(fakeclock& clock) : clock(clock) {}
  void present() override {
    ++presents;
    clock.t += presenttime;
  }
  fakeclock& clock;
  double presenttime = 0;
  int presents = 0;
};

class fakevideo : public tloopvideo {
 public:
  void frameend() override {
    if (onframe) onframe();
  }
  bool vsyncactive() override { return vsync; }
  int savescreenshot() override {
    if (fail) throw std::runtime_error("cannot write file");
    return ++shots;
  }
  void showfps(const std::string& text) override { fps = text; }

  std::function<void()> onframe;
  bool vsync = false;
  bool fail = false;
  int shots = 0;
  std::string fps;
};

class fakelink : public tgblinkbase {
 public:
  bool isconnected() override { return connected; }
  bool connected = false;
};

class MainLoop : public ::testing::Test {
 protected:
  MainLoop() {
    saved = activesettings;
    setdefaults(activesettings);
    loop.machine.attachdraw(&draw);
    loop.setvideo(&video);
    video.onframe = [this] { frameended(); };
  }
  ~MainLoop() override { activesettings = saved; }

  void insert(bool sgbandcgb = false) {
    loop.insertcart(std::make_unique<testcart>(saves, sgbandcgb), "/roms/looptest.gb");
    loop.reset(false);
  }

  // Runs until `seconds` of fake time have passed or `frames` frames ran.
  void runfor(double seconds, size_t frames = 0) {
    drawn.clear();
    times.clear();
    stopat = clock.t + seconds;
    maxframes = frames;
    loop.run();
  }

  void frameended() {
    drawn.push_back(!loop.machine.draw->skipframe);
    times.push_back(clock.t);
    if (onframe) onframe(drawn.size());
    clock.t += framecost;
    bool timeup = stopat > 0 && clock.t >= stopat;
    if (timeup || (maxframes && drawn.size() >= maxframes)) {
      savesatquit = saves;
      loop.quit();
    }
  }

  // Frames that ran in one second of fake time after the loop settled.
  double framespersecond() const {
    double from = times.front() + 0.5;
    return static_cast<double>(std::count_if(times.begin(), times.end(), [from](double t) {
      return t >= from && t < from + 1;
    }));
  }

  int drawncount(size_t from, size_t to) const {
    int n = 0;
    for (size_t i = from; i < to && i < drawn.size(); ++i) n += drawn[i];
    return n;
  }

  settingsblock saved;
  fakeclock clock;
  fakewindow window;
  countdraw draw{clock};
  fakevideo video;
  fakelink link;
  int saves = 0;
  int savesatquit = 0;
  tmainloop loop{window, clock};

  double framecost = 0;  // real time the host spends on each frame
  double stopat = 0;
  size_t maxframes = 0;
  std::function<void(size_t frame)> onframe;
  std::vector<bool> drawn;
  std::vector<double> times;
};

// --- pacing ------------------------------------------------------------------

struct speedcase {
  double speed;
  bool fastforward;
  double undelayed;
  double fps;
};

TEST_F(MainLoop, EmulatesTheLcdRateTimesTheSpeed) {
  const speedcase cases[] = {
      {1, false, 10, lcdrate},      {2, false, 10, 2 * lcdrate}, {0.5, false, 10, lcdrate / 2},
      {1, true, 10, 10 * lcdrate},  {1, true, 4, 4 * lcdrate},
  };
  for (const speedcase& c : cases) {
    insert();
    activesettings.Speed = c.speed;
    activesettings.UndelayedSpeed = c.undelayed;
    loop.fastforward = c.fastforward;
    double slept = clock.slept;
    runfor(2);
    EXPECT_NEAR(framespersecond(), c.fps, 1.5) << "speed " << c.speed;
    EXPECT_EQ(drawncount(0, drawn.size()), static_cast<int>(drawn.size())) << "speed " << c.speed;
    EXPECT_GT(clock.slept - slept, 1.5) << "the loop waits by sleeping";
  }
}

TEST_F(MainLoop, StallIsNotCaughtUp) {
  insert();
  framecost = 0;
  onframe = [this](size_t frame) {
    if (frame == 60) clock.t += 1.0;  // the window was dragged
  };
  runfor(4);
  double stallend = times[59] + 1.0;
  size_t after = 0;
  for (size_t i = 60; i < times.size(); ++i)
    if (times[i] >= stallend && times[i] < stallend + 1) ++after;
  EXPECT_NEAR(static_cast<double>(after), lcdrate, 2);
  EXPECT_EQ(drawncount(60, drawn.size()), static_cast<int>(drawn.size() - 60));
}

struct skipcase {
  int32_t maxskip;
  bool fastforward;
  double undelayed;
  double cost;
  int drawnof80;
};

TEST_F(MainLoop, SlowHostDrawsOneFrameInMaxSkipPlusOne) {
  const skipcase cases[] = {
      {3, false, 10, 0.03, 20},
      {0, false, 10, 0.03, 80},
      {9, false, 10, 0.03, 8},
      // fast forward draws one frame in at least ten, whatever MaxSkip says
      {3, true, 10, 0.005, 8},
      {3, true, 4, 0.005, 8},
      {3, true, 20, 0.005, 4},
  };
  for (const skipcase& c : cases) {
    insert();
    activesettings.MaxSkip = c.maxskip;
    activesettings.UndelayedSpeed = c.undelayed;
    loop.fastforward = c.fastforward;
    framecost = c.cost;
    runfor(100, 120);
    EXPECT_EQ(drawncount(40, 120), c.drawnof80) << "MaxSkip " << c.maxskip;
  }
}

TEST_F(MainLoop, MinimisedWindowDrawsNothingButKeepsTime) {
  insert();
  window.isminimised = true;
  runfor(2);
  EXPECT_EQ(drawncount(1, drawn.size()), 0);
  EXPECT_NEAR(framespersecond(), lcdrate, 1.5);
}

TEST_F(MainLoop, VsyncPacesThePresentsWithoutSleeping) {
  draw.presenttime = 1.0 / 60;
  video.vsync = true;
  for (int32_t mode : {1, 2, 3}) {
    insert();
    activesettings.VSync = mode;
    ASSERT_TRUE(loop.wantvsync());
    loop.outputcreated(true);
    int sleeps = clock.sleeps;
    int presents = draw.presents;
    runfor(100, 30);
    EXPECT_EQ(clock.sleeps, sleeps) << "VSync " << mode;
    EXPECT_EQ(draw.presents - presents, 30 * mode) << "VSync " << mode;
    EXPECT_EQ(drawncount(0, 30), 30);
    EXPECT_TRUE(loop.vsync.vsyncok);
  }
}

// --- pause and quit --------------------------------------------------------------

TEST_F(MainLoop, PauseKeyStopsTheFramesUntilPressedAgain) {
  insert();
  activesettings.DebugEsc = false;
  uint64_t framesatpause = 0;
  int pausepumps = 0;
  onframe = [this](size_t frame) {
    if (frame == 10) loop.input.keyboard().keydown(0x1B);
  };
  window.onmessages = [&] {
    if (!loop.paused) return;
    if (++pausepumps == 1) framesatpause = loop.totalframes;
    EXPECT_EQ(loop.totalframes, framesatpause);
    if (pausepumps == 5) {
      loop.input.keyboard().keyup(0x1B);
      loop.pause();
    }
  };
  runfor(100, 30);
  EXPECT_EQ(pausepumps, 5);
  EXPECT_EQ(drawn.size(), 30u);
  EXPECT_NE(std::find(window.captions.begin(), window.captions.end(), "rux (paused)"),
            window.captions.end());
  EXPECT_EQ(window.caption, "rux - LOOPTEST");
}

TEST_F(MainLoop, PauseKeyOpensTheDebuggerWithDebugEsc) {
  insert();
  activesettings.DebugEsc = true;
  loop.input.keyboard().keydown(0x1B);
  loop.pollinput();
  EXPECT_EQ(window.debuggeropens, 1);
  EXPECT_FALSE(loop.paused);
}

TEST_F(MainLoop, QuitWhilePausedEndsTheLoopAndSavesTheBattery) {
  insert();
  activesettings.DebugEsc = false;
  onframe = [this](size_t frame) {
    if (frame == 5) loop.input.keyboard().keydown(0x1B);
  };
  window.onmessages = [this] {
    if (loop.paused) loop.quit();
  };
  runfor(100);
  EXPECT_FALSE(loop.running);
  EXPECT_EQ(drawn.size(), 6u);  // the frame that polled the key completes
  EXPECT_FALSE(loop.hascart());
  EXPECT_EQ(saves, 1);
}

TEST_F(MainLoop, QuitWhileIdleFreesTheCartridgeAtOnce) {
  insert();
  loop.quit();
  EXPECT_FALSE(loop.hascart());
  EXPECT_EQ(saves, 1);
}

// --- battery ---------------------------------------------------------------------

TEST_F(MainLoop, BatteryIsSavedEvery256Seconds) {
  const struct {
    double start;
    int saves;
  } cases[] = {{255.5, 1}, {100.2, 0}, {511.9, 1}};
  for (const auto& c : cases) {
    saves = 0;
    insert();
    clock.t = c.start;
    runfor(2);
    EXPECT_EQ(savesatquit, c.saves) << "from " << c.start;
  }
}

// --- caption -----------------------------------------------------------------------

TEST_F(MainLoop, CaptionNamesTheGameOrTheState) {
  loop.settitle();
  EXPECT_EQ(window.caption, "rux");
  insert();
  EXPECT_EQ(window.caption, "rux - LOOPTEST");
  window.stopped = true;
  loop.settitle();
  EXPECT_EQ(window.caption, "rux (debugging)");
}

TEST_F(MainLoop, CaptionShowsTheFrameRate) {
  insert();
  activesettings.FrameRate = true;
  runfor(3.5);
  std::smatch m;
  EXPECT_TRUE(std::regex_match(window.caption, m, std::regex("rux - (59|60)/\\1"))) << window.caption;
  EXPECT_TRUE(std::regex_match(video.fps, m, std::regex("(59|60)/\\1   "))) << video.fps;
}

TEST_F(MainLoop, StatusMessageLastsOneAndAHalfSeconds) {
  insert();
  loop.statusmessage("state saved");
  EXPECT_EQ(window.caption, "rux - state saved");
  runfor(3);
  EXPECT_EQ(window.caption, "rux - LOOPTEST");
}

TEST_F(MainLoop, CaptionShowsTheLinkState) {
  const struct {
    bool connected;
    uint8_t peerpaused;
    uint8_t peeractive;
    const char* caption;
  } cases[] = {
      {false, 0, 1, "rux - LOOPTEST"},
      {true, 1, 1, "rux - LOOPTEST (other GB paused)"},
      {true, 0, 0, "rux - LOOPTEST (linked, other GB inactive)"},
      {true, 0, 1, "rux - LOOPTEST (linked)"},
  };
  insert();
  loop.machine.link = &link;
  for (const auto& c : cases) {
    link.connected = c.connected;
    link.peerpaused = c.peerpaused;
    link.peeractive = c.peeractive;
    loop.settitle();
    EXPECT_EQ(window.caption, c.caption);
  }
}

// --- commands --------------------------------------------------------------------------

TEST_F(MainLoop, QuickSaveAndLoadUseTheSlotFile) {
  insert();
  std::vector<std::string> files;
  loop.savestatefile = [&files](const std::string& path) { files.push_back("save " + path); };
  loop.loadstatefile = [&files](const std::string& path) { files.push_back("load " + path); };
  loop.stateslot = 3;
  loop.quicksave();
  EXPECT_EQ(window.caption, "rux - state saved");
  loop.input.keyboard().keydown(0x73);  // F4
  loop.pollinput();
  EXPECT_EQ(window.caption, "rux - state loaded");
  EXPECT_EQ(files, (std::vector<std::string>{"save " + loop.statebase + ".sn3",
                                             "load " + loop.statebase + ".sn3"}));
  EXPECT_EQ(loop.statebase, "/roms/looptest");
}

TEST_F(MainLoop, FailedCommandsShowTheReason) {
  insert();
  loop.savestatefile = [](const std::string&) {
    throw std::runtime_error("unable to save file, check the path");
  };
  loop.quicksave();
  video.fail = true;
  loop.screenshot();
  EXPECT_EQ(window.boxes,
            (std::vector<std::string>{
                "error while saving /roms/looptest.sn1: unable to save file, check the path",
                "error: cannot write file"}));
  EXPECT_EQ(window.caption, "rux - LOOPTEST");
}

TEST_F(MainLoop, ScreenshotAndChannelsReportInTheCaption) {
  insert();
  video.shots = 4;
  loop.screenshot();
  EXPECT_EQ(window.caption, "rux - screenshot saved: 5");
  loop.togglechannel(2);
  EXPECT_EQ(window.caption, "rux - sound channels: 1011");
  EXPECT_EQ(loop.sound.mutemask, 2);
  loop.togglechannel(2);
  EXPECT_EQ(window.caption, "rux - sound channels: 1111");
}

TEST_F(MainLoop, MovieSavesEveryFrameOrEverySecond) {
  activesettings.RecordMovie = true;
  for (bool half : {true, false}) {
    insert();
    activesettings.RecordHalfSpeed = half;
    video.shots = 0;
    runfor(100, 10);
    EXPECT_EQ(video.shots, half ? 5 : 10);
  }
}

TEST_F(MainLoop, JoypadChangesHideTheCursor) {
  insert();
  loop.input.keyboard().keydown(0x27);
  loop.pollinput();
  loop.pollinput();
  EXPECT_EQ(window.cursorhides, 1);
}

TEST_F(MainLoop, ResetWithReloadBuildsTheCartridgeAgain) {
  std::string warnings;
  loop.insertcart(cartfromimage(romimage(false), warnings), "/roms/looptest.gb");
  loop.reset(false);
  tcart* before = loop.machine.cart.get();
  loop.reset(true);
  EXPECT_NE(loop.machine.cart.get(), before);
  EXPECT_EQ(romtitle(*loop.machine.cart), "LOOPTEST");
  EXPECT_EQ(loop.machine.cart->filebase, "/roms/looptest");
}

// --- SGB border wait ------------------------------------------------------------------------

TEST_F(MainLoop, SgbCartridgeWithoutBorderBecomesGbcAfter400Frames) {
  activesettings.SystemMode = 6;
  insert(true);
  double override = 0;
  size_t gbcfrom = 0;
  onframe = [&](size_t frame) {
    if (frame == 1) override = loop.speedoverride();
    if (!gbcfrom && loop.machine.gbcmode) gbcfrom = frame;
  };
  runfor(100, 410);
  EXPECT_EQ(override, 10.0);
  EXPECT_EQ(gbcfrom, 401u);
  EXPECT_FALSE(loop.machine.sgb->borderhook);
  EXPECT_EQ(loop.sgbwait, 0);
}

}  // namespace
