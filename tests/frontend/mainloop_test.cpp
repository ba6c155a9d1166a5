/*
 * Runs tmainloop end to end with fakes: a clock for time and sleeps, a window that records
 * captions and boxes, a draw whose present advances time, a video that keeps each frame's overlay
 * pixels, and a cartridge that counts battery saves. The fixture hooks the video's frameend to
 * record each frame's drawn flag and time and to add framecost. It calls quit once stopat or
 * maxframes is reached, which ends runfor. The global activesettings is saved and restored around
 * each test. The tests cover pacing, skipping, pause and quit, battery, captions, commands,
 * overlays, the SGB border wait and WAV recording.
 */
#include "frontend/mainloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cart/romheader.h"
#include "cart/romload.h"
#include "base/files.h"
#include "base/settings.h"
#include "tests/base/tempfolder.h"
#include "tests/frontend/fakeclock.h"

namespace {

// The frames per second expected at speed 1; the pacing tests compare measured rates against it
// within a tolerance.
constexpr double lcdrate = 59.727500569605832762;

// The header bytes the loop and the machine look at; the program is
// JR -2 at 0x100, so the CPU idles while the LCD runs its frames.
std::vector<uint8_t> romimage(bool sgbandcgb) {
  // 0x8000 bytes of zeros, so every header byte not set below reads 0.
  std::vector<uint8_t> image(0x8000, 0);
  image[0x100] = 0x18;
  image[0x101] = 0xFE;
  // The eight title bytes; the caption tests expect this text after "rux - ".
  std::memcpy(&image[0x134], "LOOPTEST", 8);
  // These three header bytes are written only when sgbandcgb is set; the SGB border test inserts
  // such a cart.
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
  // saves refers to a counter owned by the fixture, so the count survives the loop freeing the
  // cart; that counter must outlive the cart.
  testcart(int& saves, bool sgbandcgb) : saves(saves), image(romimage(sgbandcgb)) {}
  // Addresses past the image read 0 instead of indexing out of range.
  uint8_t readrom(uint16_t address) override { return address < image.size() ? image[address] : 0; }
  void savebattery() override { ++saves; }
  std::string mappername() override { return "test"; }

 private:
  int& saves;
  std::vector<uint8_t> image;
};

// Records what the loop asks of the window and reports the state tests set; processmessages runs
// onmessages, which is how tests act while the loop is paused.
class fakewindow : public twindowobject {
 public:
  void processmessages() override {
    if (onmessages) onmessages();
  }
  void setcaption(const std::string& text) override {
    caption = text;
    // caption keeps the newest text and captions keeps every text in order, so a caption shown
    // only briefly, such as the paused one, can still be found.
    captions.push_back(text);
  }
  bool minimised() override { return isminimised; }
  bool focused() override { return true; }
  void hidecursor() override { ++cursorhides; }
  void showmessage(const std::string& text, const std::string& title) override {
    // Kept as "title: text", the form FailedCommandsShowTheReason compares against.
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
  // Reported to the loop as the display rate, in Hz.
  double refresh = 60;
  int cursorhides = 0;
  int debuggeropens = 0;
};

// Presenting takes a display refresh, as it does with vsync, or with
// `refresh` set, lasts until the display's next one.
class countdraw : public tgbdraw {
 public:
  explicit countdraw(fakeclock& clock) : clock(clock) {}
  void present() override {
    ++presents;
    clock.t += presenttime;
    // Rounds time up to the next multiple of 1/refresh: at refresh 60 and t = 0.020, floor(1.2) +
    // 1 = 2, so t becomes 0.0333.
    if (refresh > 0) clock.t = (std::floor(clock.t * refresh) + 1) / refresh;
  }
  fakeclock& clock;
  // Seconds each present adds to the clock, before any rounding to the refresh.
  double presenttime = 0;
  double refresh = 0;
  int presents = 0;
};

// Overlay lines land in `picture`; every frameend moves it to `shown` and
// fills it with `untouched` again, so `shown` holds one frame's overlays.
class fakevideo : public tloopvideo {
 public:
  // Fill value for pixels no overlay wrote; row() shows them as spaces.
  static constexpr uint8_t untouched = 0xEE;

  fakevideo() { picture.assign(overlaywidth * overlayheight, untouched); }
  void frameend() override {
    // Copying before refilling leaves exactly this frame's overlay pixels in shown, and onframe
    // then runs with them in place.
    shown = picture;
    std::fill(picture.begin(), picture.end(), untouched);
    if (onframe) onframe();
  }
  bool vsyncactive() override { return vsync; }
  // Returns the incremented count as the screenshot number, or throws when fail is set so the
  // loop's error path can be checked.
  int savescreenshot() override {
    if (fail) throw std::runtime_error("cannot write file");
    return ++shots;
  }
  void showfps(const std::string& text) override {
    fps = text;
    ++fpstexts;
  }
  void drawfps() override { ++fpsdraws; }
  uint8_t* overlayline(int y) override {
    ++linesasked;
    // y is widened before the multiply so the offset is a size_t; there is no bounds check, so y
    // must be below overlayheight.
    return &picture[static_cast<size_t>(y) * overlaywidth];
  }

  // Line y of the last frame: one character per pixel, "." for the
  // overlays' background, "#" white, "+" green, " " not drawn.
  std::string row(int y) const {
    std::string text;
    for (int x = 0; x < overlaywidth; ++x) {
      uint8_t i = shown[static_cast<size_t>(y) * overlaywidth + x];
      text += i == overlayblack ? '.' : i == overlaywhite ? '#' : i == overlaygreen ? '+' : ' ';
    }
    return text;
  }
  // How many pixels of line y, from the left, are drawn as `c`.
  int run(int y, char c) const {
    std::string text = row(y);
    // find_if stops at the first pixel that differs, so the distance from begin is the length of
    // the leading run; a whole row of c gives overlaywidth.
    return static_cast<int>(std::find_if(text.begin(), text.end(), [c](char t) { return t != c; }) -
                            text.begin());
  }

  std::function<void()> onframe;
  bool vsync = false;
  bool fail = false;
  int shots = 0;
  std::string fps;
  int fpstexts = 0;
  int fpsdraws = 0;
  int linesasked = 0;
  std::vector<uint8_t> picture;
  // Starts fully untouched, so row() shows blanks until a frame has ended.
  std::vector<uint8_t> shown = std::vector<uint8_t>(overlaywidth * overlayheight, untouched);
};

class fakelink : public tgblinkbase {
 public:
  // Both answers are whatever the test sets; the link caption test also writes peerpaused and
  // peeractive, which this class inherits.
  bool isconnected() override { return connected; }
  bool islinked() override { return linked; }
  bool connected = false;
  bool linked = false;
};

class MainLoop : public ::testing::Test {
 protected:
  MainLoop() {
    // activesettings is global; copying it first lets the destructor put back whatever a test
    // changes.
    saved = activesettings;
    setdefaults(activesettings);
    // frameended reads machine.draw->skipframe, so draw must be attached before any frame runs.
    loop.machine.attachdraw(&draw);
    loop.setvideo(&video);
    // Every frameend goes through frameended, which is where quit is called to end loop.run().
    video.onframe = [this] { frameended(); };
  }
  ~MainLoop() override { activesettings = saved; }

  void insert(bool sgbandcgb = false) {
    // Each insert makes a fresh testcart sharing the fixture's saves counter; this path gives the
    // statebase "/roms/looptest" checked later.
    loop.insertcart(std::make_unique<testcart>(saves, sgbandcgb), "/roms/looptest.gb");
    loop.reset(false);
  }

  // Runs until `seconds` of fake time have passed or `frames` frames ran.
  void runfor(double seconds, size_t frames = 0) {
    // Cleared for each run, so onframe's frame numbers restart at 1 and indexes into drawn and
    // times restart at 0.
    drawn.clear();
    times.clear();
    // stopat is absolute, counted from the fake clock as it is now, which a test may already have
    // moved.
    stopat = clock.t + seconds;
    maxframes = frames;
    loop.run();
  }

  void frameended() {
    // skipframe is read at frameend, so a frame counts as drawn when the draw object did not skip
    // it.
    drawn.push_back(!loop.machine.draw->skipframe);
    times.push_back(clock.t);
    // onframe receives the 1-based frame number, after this frame's time is recorded and before
    // framecost is added.
    if (onframe) onframe(drawn.size());
    // Charging the cost after the time is taken delays the next frame rather than this one.
    clock.t += framecost;
    // A stopat of 0 turns the time limit off, and a maxframes of 0 the frame limit.
    bool timeup = stopat > 0 && clock.t >= stopat;
    if (timeup || (maxframes && drawn.size() >= maxframes)) {
      // Taken before quit, since quitting can free the cart and save its battery once more.
      savesatquit = saves;
      loop.quit();
    }
  }

  // Frames that ran in one second of fake time after the loop settled.
  double framespersecond() const {
    // Leaves out the first half second while pacing starts; with times starting at 0, the frames
    // with 0.5 ≤ t < 1.5 are counted.
    double from = times.front() + 0.5;
    return static_cast<double>(std::count_if(times.begin(), times.end(), [from](double t) {
      return t >= from && t < from + 1;
    }));
  }

  int drawncount(size_t from, size_t to) const {
    int n = 0;
    // Also bounded by drawn.size(), so a range past the run counts only the frames that exist.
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
  // Declared after window and clock, so both are built before the loop is given references to
  // them.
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
  // speed is the Speed setting and undelayed the UndelayedSpeed setting; fps is the expected rate.
  double speed;
  bool fastforward;
  double undelayed;
  double fps;
};

TEST_F(MainLoop, EmulatesTheLcdRateTimesTheSpeed) {
  // The fast-forward cases expect UndelayedSpeed times the LCD rate: undelayed 4 gives 4 × 59.73 ≈
  // 239 frames a second.
  const speedcase cases[] = {
      {1, false, 10, lcdrate},      {2, false, 10, 2 * lcdrate}, {0.5, false, 10, lcdrate / 2},
      {1, true, 10, 10 * lcdrate},  {1, true, 4, 4 * lcdrate},
  };
  for (const speedcase& c : cases) {
    insert();
    activesettings.Speed = c.speed;
    activesettings.UndelayedSpeed = c.undelayed;
    loop.fastforward = c.fastforward;
    // clock.slept accumulates across cases, so each case checks only its own growth.
    double slept = clock.slept;
    runfor(2);
    EXPECT_NEAR(framespersecond(), c.fps, 1.5) << "speed " << c.speed;
    // With framecost 0 the host keeps up, so every frame must be drawn.
    EXPECT_EQ(drawncount(0, drawn.size()), static_cast<int>(drawn.size())) << "speed " << c.speed;
    EXPECT_GT(clock.slept - slept, 1.5) << "the loop waits by sleeping";
  }
}

TEST_F(MainLoop, LinkedMachinesStillKeepRealTime) {
  insert();
  link.connected = link.linked = true;
  loop.machine.link = &link;
  // Three seconds give about 179 frames, below the 1000 cap, so time ends this run.
  runfor(3, 1000);
  EXPECT_NEAR(framespersecond(), lcdrate, 1.5);
  EXPECT_EQ(drawncount(0, drawn.size()), static_cast<int>(drawn.size()));
}

TEST_F(MainLoop, StallIsNotCaughtUp) {
  insert();
  framecost = 0;
  onframe = [this](size_t frame) {
    if (frame == 60) clock.t += 1.0;  // the window was dragged
  };
  runfor(4);
  // times[59] belongs to frame 60, whose hook moved the clock, so the stall ends one second after
  // it.
  double stallend = times[59] + 1.0;
  size_t after = 0;
  for (size_t i = 60; i < times.size(); ++i)
    if (times[i] >= stallend && times[i] < stallend + 1) ++after;
  // About one LCD-second of frames follows the stall, so the lost second was not made up with
  // extra frames, and none of them was skipped.
  EXPECT_NEAR(static_cast<double>(after), lcdrate, 2);
  EXPECT_EQ(drawncount(60, drawn.size()), static_cast<int>(drawn.size() - 60));
}

// One skipping case: MaxSkip, fast forward, UndelayedSpeed, the host cost per frame in seconds,
// and how many of frames 41 to 120 should be drawn.
struct skipcase {
  int32_t maxskip;
  bool fastforward;
  double undelayed;
  double cost;
  int drawnof80;
};

TEST_F(MainLoop, SlowHostDrawsOneFrameInMaxSkipPlusOne) {
  // A cost of 0.03 s is more than a 16.7 ms period, so MaxSkip 3 draws one frame in four, 80 / 4 =
  // 20. MaxSkip 0 draws all 80, and MaxSkip 9 one in ten.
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
    // The 100-second limit is out of reach, so each case runs exactly 120 frames; the first 40 are
    // not counted.
    runfor(100, 120);
    EXPECT_EQ(drawncount(40, 120), c.drawnof80) << "MaxSkip " << c.maxskip;
  }
}

TEST_F(MainLoop, MinimisedWindowDrawsNothingButKeepsTime) {
  insert();
  window.isminimised = true;
  runfor(2);
  // Counting starts at index 1, so the first frame may still be drawn; every later one must be
  // skipped while the rate stays at the LCD rate.
  EXPECT_EQ(drawncount(1, drawn.size()), 0);
  EXPECT_NEAR(framespersecond(), lcdrate, 1.5);
}

TEST_F(MainLoop, VsyncPacesThePresentsWithoutSleeping) {
  // Each present lasts one 60 Hz period, so the presents alone pace the loop.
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
    // With VSync mode n the loop presents n times per frame, so 30 frames give 30 n presents.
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
    // Esc, 0x1B, goes down at frame 10; the loop acts on it when it next polls input.
    if (frame == 10) loop.input.keyboard().keydown(0x1B);
  };
  window.onmessages = [&] {
    if (!loop.paused) return;
    // The first pump while paused records the frame count, and each later pump checks that no
    // frame has run since.
    if (++pausepumps == 1) framesatpause = loop.totalframes;
    EXPECT_EQ(loop.totalframes, framesatpause);
    if (pausepumps == 5) {
      // After five pumps the key is released and pause() is called again, which ends the pause so
      // the run can reach 30 frames.
      loop.input.keyboard().keyup(0x1B);
      loop.pause();
    }
  };
  runfor(100, 30);
  EXPECT_EQ(pausepumps, 5);
  EXPECT_EQ(drawn.size(), 30u);
  // The paused caption lasts only while paused, so the whole caption history is searched.
  EXPECT_NE(std::find(window.captions.begin(), window.captions.end(), "rux (paused)"),
            window.captions.end());
  EXPECT_EQ(window.caption, "rux - LOOPTEST");
}

TEST_F(MainLoop, PauseKeyOpensTheDebuggerWithDebugEsc) {
  insert();
  activesettings.DebugEsc = true;
  tdebuggercore core;
  tdebugger debugger;
  debugger.core = &core;
  loop.machine.debugger = &debugger;
  loop.input.keyboard().keydown(0x1B);
  // Called directly with no frame running, so the key is handled at once.
  loop.pollinput();
  EXPECT_EQ(window.debuggeropens, 1);
  EXPECT_FALSE(loop.paused);
}

TEST_F(MainLoop, PauseKeyPausesWithDebugEscWhileThereIsNoDebugger) {
  insert();
  activesettings.DebugEsc = true;
  bool pausedbykey = false;
  // Records the paused state the key set, then calls pause() so the pause's message loop can
  // return.
  window.onmessages = [&] {
    pausedbykey = loop.paused;
    loop.pause();
  };
  loop.input.keyboard().keydown(0x1B);
  loop.pollinput();
  EXPECT_TRUE(pausedbykey);
  EXPECT_EQ(window.debuggeropens, 0);
}

TEST_F(MainLoop, QuitWhilePausedEndsTheLoopAndSavesTheBattery) {
  insert();
  activesettings.DebugEsc = false;
  onframe = [this](size_t frame) {
    if (frame == 5) loop.input.keyboard().keydown(0x1B);
  };
  window.onmessages = [this] {
    // Quitting from inside the pause's message pump must end run() as well.
    if (loop.paused) loop.quit();
  };
  runfor(100);
  EXPECT_FALSE(loop.running);
  EXPECT_EQ(drawn.size(), 6u);  // the frame that polled the key completes
  EXPECT_FALSE(loop.hascart());
  // Freeing the cart on quit saved its battery exactly once.
  EXPECT_EQ(saves, 1);
}

TEST_F(MainLoop, QuitWhileIdleFreesTheCartridgeAtOnce) {
  insert();
  // With no run() in progress, quit frees the cart at once and saves it once.
  loop.quit();
  EXPECT_FALSE(loop.hascart());
  EXPECT_EQ(saves, 1);
}

// --- battery ---------------------------------------------------------------------

TEST_F(MainLoop, BatteryIsSavedEvery256Seconds) {
  // A save is expected when the 2 s run crosses a multiple of 256 s: 255.5 to 257.5 crosses 256
  // and 511.9 to 513.9 crosses 512, while 100.2 to 102.2 crosses none.
  const struct {
    double start;
    int saves;
  } cases[] = {{255.5, 1}, {100.2, 0}, {511.9, 1}};
  for (const auto& c : cases) {
    saves = 0;
    insert();
    // Set after insert, so the run starts at the case's time.
    clock.t = c.start;
    runfor(2);
    // savesatquit is read when quit is called, so only saves made during the run count.
    EXPECT_EQ(savesatquit, c.saves) << "from " << c.start;
  }
}

// --- caption -----------------------------------------------------------------------

TEST_F(MainLoop, CaptionNamesTheGameOrTheState) {
  // No cart yet, so the caption is the bare name.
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
  // The backreference \1 requires the same count on both sides of the slash, 59 or 60; the video's
  // text adds three trailing spaces.
  EXPECT_TRUE(std::regex_match(window.caption, m, std::regex("rux - (59|60)/\\1"))) << window.caption;
  EXPECT_TRUE(std::regex_match(video.fps, m, std::regex("(59|60)/\\1   "))) << video.fps;
}

TEST_F(MainLoop, FpsTextOnlyWithFrameRate) {
  insert();
  activesettings.FrameRate = false;
  runfor(2.5);
  EXPECT_EQ(video.fpstexts, 0);
  EXPECT_EQ(window.caption, "rux - LOOPTEST");
}

TEST_F(MainLoop, StatusMessageLastsOneAndAHalfSeconds) {
  insert();
  loop.statusmessage("state saved");
  EXPECT_EQ(window.caption, "rux - state saved");
  // Three seconds later the message is gone and the caption is back to the game title.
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
  // One cart serves every case; each case only changes the link fields and rebuilds the caption.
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
  // Slot 3 gives the ".sn3" suffix; FailedCommandsShowTheReason, which sets no slot, gets ".sn1".
  loop.stateslot = 3;
  loop.quicksave();
  EXPECT_EQ(window.caption, "rux - state saved");
  loop.input.keyboard().keydown(0x73);  // F4
  loop.pollinput();
  EXPECT_EQ(window.caption, "rux - state loaded");
  EXPECT_EQ(files, (std::vector<std::string>{"save " + loop.statebase + ".sn3",
                                             "load " + loop.statebase + ".sn3"}));
  // statebase is the ROM path without its ".gb" extension.
  EXPECT_EQ(loop.statebase, "/roms/looptest");
}

TEST_F(MainLoop, FailedCommandsShowTheReason) {
  insert();
  // The throw checks that the loop catches the error and shows it in a box naming the file.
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
  // Neither failure changes the caption.
  EXPECT_EQ(window.caption, "rux - LOOPTEST");
}

TEST_F(MainLoop, ScreenshotAndChannelsReportInTheCaption) {
  insert();
  // Each screenshot increments shots, so the two calls report consecutive numbers.
  video.shots = 4;
  for (auto [png, caption] : {std::pair{true, "rux - screenshot saved: rux00004.png"},
                              std::pair{false, "rux - screenshot saved: rux00005.bmp"}}) {
    activesettings.ScreenshotPNG = png;
    loop.screenshot();
    EXPECT_EQ(window.caption, caption);
  }
  // Toggling channel 2 turns the second digit of the caption to 0 and sets mutemask to 2; a second
  // toggle restores "1111".
  loop.togglechannel(2);
  EXPECT_EQ(window.caption, "rux - sound channels: 1011");
  EXPECT_EQ(loop.sound.mutemask, 2);
  loop.togglechannel(2);
  EXPECT_EQ(window.caption, "rux - sound channels: 1111");
}

TEST_F(MainLoop, MovieSavesEveryFrameOrEverySecond) {
  // Set once, before the first insert, and left on for both cases.
  activesettings.RecordMovie = true;
  for (bool half : {true, false}) {
    insert();
    activesettings.RecordHalfSpeed = half;
    video.shots = 0;
    runfor(100, 10);
    // Ten frames give ten screenshots, or five when RecordHalfSpeed keeps every other frame.
    EXPECT_EQ(video.shots, half ? 5 : 10);
  }
}

TEST_F(MainLoop, JoypadChangesHideTheCursor) {
  insert();
  loop.input.keyboard().keydown(0x27);
  loop.pollinput();
  // The key stays down for both polls, yet the cursor is hidden only once, so hiding follows a
  // change in joypad state rather than a held key.
  loop.pollinput();
  EXPECT_EQ(window.cursorhides, 1);
}

TEST_F(MainLoop, ResetWithReloadBuildsTheCartridgeAgain) {
  std::string warnings;
  // Uses a cart built from the image by cartfromimage rather than testcart.
  loop.insertcart(cartfromimage(romimage(false), warnings), "/roms/looptest.gb");
  loop.reset(false);
  tcart* before = loop.machine.cart.get();
  loop.reset(true);
  // reset(true) must build a new cart object that still has the same title and file base.
  EXPECT_NE(loop.machine.cart.get(), before);
  EXPECT_EQ(romtitle(*loop.machine.cart), "LOOPTEST");
  EXPECT_EQ(loop.machine.cart->filebase, "/roms/looptest");
}

// --- overlays ---------------------------------------------------------------------------------

TEST_F(MainLoop, OverlaysDrawIntoDrawnFramesOnly) {
  insert();
  runfor(100, 10);
  EXPECT_EQ(video.fpsdraws, 10);
  EXPECT_EQ(video.linesasked, 0) << "debug overlays start switched off";

  loop.overlays.toggle(tdebugoverlays::palettetest);
  // Minimised, at most one frame is drawn, and overlays draw only into drawn frames: the palette
  // test asks for two lines per drawn frame.
  window.isminimised = true;
  video.fpsdraws = 0;
  runfor(100, 10);
  int drawnframes = drawncount(0, drawn.size());
  EXPECT_LE(drawnframes, 1);
  EXPECT_EQ(video.fpsdraws, drawnframes);
  EXPECT_EQ(video.linesasked, 2 * drawnframes);

  window.isminimised = false;
  loop.overlays.toggle(tdebugoverlays::palettetest);
  video.linesasked = 0;
  runfor(100, 10);
  EXPECT_EQ(video.linesasked, 0) << "switched off again";
}

TEST_F(MainLoop, PaletteTestShowsEveryIndexOnce) {
  insert();
  loop.overlays.toggle(tdebugoverlays::palettetest);
  runfor(100, 3);
  for (int half = 0; half < 2; ++half)
    for (int x = 0; x < tloopvideo::overlaywidth; ++x) {
      // Rows 0 and 1 hold index 128 × row + x for x below 128, so row 1 runs from 128 to 255; the
      // rest of each row is black, and row 2 stays untouched.
      uint8_t expected = x < 128 ? static_cast<uint8_t>(128 * half + x) : tloopvideo::overlayblack;
      EXPECT_EQ(video.shown[half * tloopvideo::overlaywidth + x], expected) << "row " << half << " x " << x;
    }
  EXPECT_EQ(video.row(2), std::string(160, ' '));
}

// The overlays stack from the top in a fixed order, whichever are on.
TEST_F(MainLoop, OverlaysStackFromTheTop) {
  // Which overlays are on, the rows where the latency and timing overlays should start (-1 when
  // off), and the first blank row: palette takes 2 rows, latency 12 and timing 30, so all three
  // end at 2 + 12 + 30 = 44.
  const struct {
    bool palette, latency, timing;
    int latencyrow, timingrow, firstfree;
  } cases[] = {
      {false, true, false, 0, -1, 12},
      {true, true, false, 2, -1, 14},
      {false, false, true, -1, 0, 30},
      {true, true, true, 2, 14, 44},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.palette << c.latency << c.timing);
    insert();
    loop.overlays.on[tdebugoverlays::palettetest] = c.palette;
    loop.overlays.on[tdebugoverlays::latency] = c.latency;
    loop.overlays.on[tdebugoverlays::timing] = c.timing;
    draw.presenttime = 0.001;  // 9 pixels at 17 ms per 160
    runfor(100, 4);            // three earlier passes to show
    if (c.latencyrow >= 0) {
      // No vsync, so the sleeper never ran: its first sleep (8 ms) and no
      // intervals yet, only the 60 Hz period marked at 16.7 ms of 50.
      EXPECT_EQ(video.run(c.latencyrow, '+'), 75);
      // 8 ms of a 17 ms row is 75 pixels, and the period mark falls at 16.7 / 50 × 160 ≈ 53.
      EXPECT_EQ(video.row(c.latencyrow + 1), std::string(53, '.') + "+" + std::string(106, '.'));
      // The last interval row, latencyrow + 11, matches the first.
      EXPECT_EQ(video.row(c.latencyrow + 11), video.row(c.latencyrow + 1));
    }
    if (c.timingrow >= 0) {
      // Presenting is the fourth phase: rows 6 and 7 of each frame.
      for (int frame = 0; frame < 3; ++frame) {
        // Each of the three earlier frames takes a block of 10 rows.
        EXPECT_EQ(video.run(c.timingrow + 10 * frame + 6, '+'), 9);
        EXPECT_EQ(video.run(c.timingrow + 10 * frame + 7, '+'), 9);
      }
    }
    // firstfree is blank and the row above it is not, so the overlays end exactly there.
    EXPECT_EQ(video.row(c.firstfree), std::string(160, ' '));
    EXPECT_NE(video.row(c.firstfree - 1), std::string(160, ' '));
  }
}

TEST_F(MainLoop, TimingBarsShowTheNewestFrameOnTop) {
  insert();
  loop.overlays.toggle(tdebugoverlays::timing);
  draw.presenttime = 0.00425;  // 40 pixels
  // Finishing the picture of frame n costs n x 1.7 ms: 16 n pixels.
  onframe = [this](size_t frame) { framecost = 0.0017 * static_cast<double>(frame); };
  runfor(100, 6);
  // Frame 6 shows the five passes before it, frame 5 first.
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    int top = 10 * k;
    for (int r : {0, 1, 2, 3}) EXPECT_EQ(video.row(top + r), std::string(160, '.'));  // no time passes
    // Block k shows frame 5 - k, whose bar is (5 - k) × 1.7 ms of 17 ms: 80 pixels in the top
    // block.
    EXPECT_EQ(video.run(top + 4, '#'), 16 * (5 - k));
    EXPECT_EQ(video.row(top + 5), video.row(top + 4));
    EXPECT_EQ(video.run(top + 6, '+'), 40);
    EXPECT_EQ(video.row(top + 7), video.row(top + 6));
    EXPECT_NE(video.row(top + 8), std::string(160, ' '));
  }
  // Five blocks of 10 rows end at row 49.
  EXPECT_EQ(video.row(50), std::string(160, ' '));
}

TEST_F(MainLoop, LatencyBarsShowTheSleeper) {
  insert();
  activesettings.VSync = 1;
  activesettings.JoySleep = true;
  video.vsync = true;
  // Presents round up to 60 Hz boundaries, which gives the sleeper real frame intervals to record.
  draw.refresh = 60;
  ASSERT_TRUE(loop.wantvsync());
  loop.outputcreated(true);
  ASSERT_TRUE(loop.vsync.joysleepon);
  loop.overlays.toggle(tdebugoverlays::latency);
  runfor(100, 30);
  // The picture is drawn after the sleeper's wait of the same frame.
  EXPECT_EQ(video.run(0, '+'), std::lround(loop.joysleep.sleep() / 0.017 * 160));
  double intervals[tjoysleep::historycount] = {};
  ASSERT_EQ(loop.joysleep.intervals(intervals), tjoysleep::historycount);
  // One frame interval a row, oldest first, with the frame period marked.
  auto pixels = [](double seconds) { return static_cast<size_t>(std::lround(seconds / 0.050 * 160)); };
  size_t mark = pixels(loop.joysleep.period());
  for (int i = 0; i < tjoysleep::historycount; ++i) {
    // Presents wait for a 60 Hz refresh, so every interval is about a period long, over 15 ms.
    ASSERT_GT(intervals[i], 0.015);
    std::string expected = std::string(pixels(intervals[i]), '#');
    expected.resize(160, '.');
    // The period mark replaces whatever the interval bar drew at that pixel.
    expected[mark] = '+';
    EXPECT_EQ(video.row(1 + i), expected) << i;
  }
}

// --- SGB border wait ------------------------------------------------------------------------

TEST_F(MainLoop, SgbCartridgeWithoutBorderBecomesGbcAfter400Frames) {
  activesettings.SystemMode = systemgbcsgbborder;
  insert(true);
  double override = 0;
  size_t gbcfrom = 0;
  onframe = [&](size_t frame) {
    // Read on frame 1, while the loop is still waiting for a border.
    if (frame == 1) override = loop.speedoverride();
    if (!gbcfrom && loop.machine.gbcmode) gbcfrom = frame;
  };
  runfor(100, 410);
  EXPECT_EQ(override, 10.0);
  // GBC mode is first seen at frame 401, after 400 frames without a border; by then borderhook is
  // cleared and sgbwait is back at 0.
  EXPECT_EQ(gbcfrom, 401u);
  EXPECT_FALSE(loop.machine.sgb->borderhook);
  EXPECT_EQ(loop.sgbwait, 0);
}

// --- WAV recording ---------------------------------------------------------------------------

// The loop records into files of its own naming; these tests read them.
class Recording : public MainLoop {
 protected:
  Recording() {
    // Relative names would resolve into the temporary folder here;
    // MixAndChannelFilesShareTheSettingsFolder checks that the recording does not write there.
    std::filesystem::current_path(dir.path());
    activesettings.WavFileOut = true;
    activesettings.WavFilename = dir.file("take.wav");
  }
  // The destructor body runs before members are destroyed, so the working directory leaves dir
  // before dir is removed.
  ~Recording() override { std::filesystem::current_path(before); }

  // Stereo 16-bit frames in a file whose header the recording completed.
  static int64_t wavframes(const std::string& path) {
    std::string bytes = readtext(path);
    // A file shorter than the 46-byte header returns -1.
    if (bytes.size() < 46) return -1;
    uint32_t datasize = 0;
    // Reads the 4-byte size at offset 42; it must equal the bytes after the header, and each frame
    // is 4 bytes, two channels of 16 bits.
    std::memcpy(&datasize, bytes.data() + 42, 4);
    EXPECT_EQ(datasize, bytes.size() - 46) << path;
    return static_cast<int64_t>(datasize / 4);
  }
  void stoprecording() {
    activesettings.WavFileOut = false;
    activesettings.Outchan = false;
    // Recording settings off and sound restarted end the recording, so the file headers are
    // complete before they are read.
    loop.soundstart(true);
  }
  // The frames of sound in `frames` emulated frames, less what may still
  // wait in the APU's buffer at each of `stops` stops of the sound.
  void expectcomplete(int64_t recorded, int frames, int stops) {
    int64_t emulated = int64_t{frames} * 35112 / loop.sound.unitspersample;
    EXPECT_LE(recorded, emulated);
    // Each stop may leave up to one page of samples in the APU's buffer, unwritten.
    EXPECT_GE(recorded, emulated - int64_t{stops} * pagesize()) << "of " << emulated;
  }
  // One page is Samplerate / SoundBufSize samples, rounded to the nearest whole number.
  int64_t pagesize() const { return std::lround(activesettings.Samplerate / activesettings.SoundBufSize); }

  std::filesystem::path before = std::filesystem::current_path();
  tempfolder dir;
};

// A device that asks for no pages: were the group paced by it, the APU
// would drop what the device does not take.
class idledevice : public Tsoundoutput {
 public:
  bool pacesoutput() override { return true; }
  const char* classname() const override { return "idledevice"; }
};

TEST_F(Recording, EverySampleReachesTheFileWithTheDeviceOnOrFastForward) {
  const struct {
    bool device;
    bool fastforward;
  } cases[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    insert();
    activesettings.WaveOut = c.device;
    activesettings.WavFileOut = true;
    // The loop opens idledevice, which takes no pages.
    loop.opensounddevice = [] { return std::make_unique<idledevice>(); };
    onframe = [&](size_t) { loop.fastforward = c.fastforward; };
    runfor(100, 60);
    stoprecording();
    // One stop, so at most one page may be missing.
    expectcomplete(wavframes(dir.file("take.wav")), 60, 1);
  }
}

TEST_F(Recording, LastsAcrossPausesResetsRomLoadsAndSettings) {
  insert();
  runfor(100, 20);
  loop.reset(true);
  runfor(100, 20);
  loop.insertcart(std::make_unique<testcart>(saves, false), "/roms/other.gb");
  loop.reset(false);
  loop.applysettings(true);
  onframe = [this](size_t frame) {
    if (frame == 5) loop.input.keyboard().keydown(0x1B);
  };
  activesettings.DebugEsc = false;
  window.onmessages = [this] {
    if (!loop.paused) return;
    loop.input.keyboard().keyup(0x1B);
    loop.pause();
  };
  runfor(100, 20);
  stoprecording();
  // Three runs of 20 frames make 60, with four stops allowed for.
  expectcomplete(wavframes(dir.file("take.wav")), 60, 4);
}

// A device is no file to record into (writing /dev/full would fail, a FIFO
// would block).
TEST_F(Recording, UnwritableFileStopsTheRecordingWithAMessageAndTheGameGoesOn) {
  insert();
  activesettings.WavFilename = "/dev/full";
  runfor(100, 30);
  EXPECT_EQ(drawn.size(), 30u);
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_NE(window.boxes[0].find("/dev/full for write: not a regular file"), std::string::npos)
      << window.boxes[0];
  // Besides the message, the failure turns the WavFileOut setting off.
  EXPECT_FALSE(activesettings.WavFileOut);
}

TEST_F(Recording, MixAndChannelFilesShareTheSettingsFolder) {
  insert();
  activesettings.Outchan = true;
  // A relative name: absolutepath resolves it, not the current folder.
  activesettings.WavFilename = "ruxtest-take.wav";
  runfor(100, 10);
  stoprecording();
  std::vector<std::string> names = {"ruxtest-take.wav"};
  // The channel files add ".1" to ".4" before ".wav".
  for (int c = 1; c <= 4; ++c) names.push_back("ruxtest-take." + std::to_string(c) + ".wav");
  int64_t mix = wavframes(absolutepath(names[0]));
  for (const std::string& name : names) {
    EXPECT_TRUE(fileexists(absolutepath(name))) << name;
    // Each channel file must hold as many frames as the mix.
    EXPECT_EQ(wavframes(absolutepath(name)), mix) << name;
    EXPECT_FALSE(fileexists(dir.file(name))) << name << " in the current folder";
    // Removed here since they lie outside the temporary folder.
    std::remove(absolutepath(name).c_str());
  }
}

}  // namespace
