#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cheats/cheatlist.h"
#include "core/gb.h"
#include "base/clock.h"
#include "frontend/debugoverlays.h"
#include "frontend/joypadinput.h"
#include "frontend/joysleep.h"
#include "frontend/loopvideo.h"
#include "frontend/precisetime.h"
#include "frontend/savestate.h"
#include "frontend/vsyncstate.h"
#include "frontend/windowobject.h"
#include "sound/gbsoundrux.h"
#include "sound/wavrecording.h"

// Runs the machine in real time, frame by frame, on the GUI thread: polls
// input, runs a frame, hands picture and sound on, and keeps the emulated
// clock in step with the real one by sleeping, by skipping the drawing of
// frames or by letting vsync wait. Pending window messages are processed
// once per frame, so menu commands and dialogs run between frames and act
// through the flags below.
//
// The window creates the loop, gives it the renderer (machine.attachdraw),
// the SGB object, debugger and link peer when it has them (until then the
// do-nothing base objects stand in) and the picture output (setvideo), then
// calls run() once a cartridge is loaded.
class tmainloop : private tjoypadtarget {
 public:
  explicit tmainloop(twindowobject& window, tclock& clock = currentclock());
  ~tmainloop() override;
  tmainloop(const tmainloop&) = delete;
  tmainloop& operator=(const tmainloop&) = delete;

  // --- lifecycle -----------------------------------------------------------
  // The frame loop; returns once quit() was called.
  void run();
  // Leaves a pause and makes run() return; frees the cartridge (saving its
  // battery) at once when the loop is not running.
  void quit();
  // Pauses (returning only when the pause ends) or ends a pause.
  void pause();
  // "reset GB": with reloadcart the cartridge is built anew from its image.
  void reset(bool reloadcart);
  // Takes a cartridge just loaded from `path` (the window's ROM loading):
  // battery file, state slot 1, caption.
  void insertcart(std::unique_ptr<tcart> cart, const std::string& path);
  // activesettings changed (or the window was rebuilt).
  void applysettings(bool recreateoutput = false);
  // Opens the sound outputs WaveOut and WavFileOut ask for, or closes them.
  void soundstart(bool on);
  // The main window lost the focus: buttons and fast forward let go.
  void focuslost();

  // --- picture output ------------------------------------------------------
  void setvideo(tloopvideo* output);  // nullptr: none
  tloopvideo& video() { return *videoout; }
  // Before the window creates the output: ask it to wait for vblank?
  bool wantvsync();
  // After: whether it can.
  void outputcreated(bool canwaitvblank);

  // --- caption -------------------------------------------------------------
  void settitle();
  // Shown in the caption for 1.5 s.
  void statusmessage(const std::string& text);

  // --- input and commands ----------------------------------------------------
  void pollinput();  // also run by the window's hotkey timer while idle
  void autofire();
  void quickload();
  void quicksave();
  // A state file chosen, dropped or named on the command line (quick:
  // from a slot); the outcome goes to the status line.
  void loadstate(const std::string& path, bool quick);
  void screenshot();
  void togglechannel(int channel);  // 1-4

  // The speed emulation runs at: Speed, or an override while fast
  // forwarding or waiting for the SGB border.
  double speed() const;
  double speedoverride() const;
  bool hascart() const;

  // --- parts ---------------------------------------------------------------
  tgb machine;
  // The cheat window's list; save states take its ROM patches out while
  // they hash the image (tromcheatsout).
  tcheatlist cheats{&machine};
  tgbsoundrux sound;
  // WavFileOut and Outchan: lasts across sound restarts.
  twavrecording recording;
  tjoypadinput input;
  tjoysleep joysleep;
  tvsyncstate vsync;
  // The debug overlays and their switches.
  tdebugoverlays overlays;

  // --- services the program plugs in ----------------------------------------
  tjoypadinput::tcontrolleropener opencontroller;
  // The sound device (WaveOut); null when there is none.
  std::function<std::unique_ptr<Tsoundoutput>()> opensounddevice;
  // Save states; both throw std::exception with the reason on failure.
  // They write and read `states`, finding a state's ROM with `romfinder`.
  std::function<void(const std::string& path)> savestatefile;
  std::function<void(const std::string& path)> loadstatefile;
  tsavestate states{machine};
  tromfinder romfinder;

  // --- state ---------------------------------------------------------------
  bool quitting = false;
  bool paused = false;
  bool releasecart = false;
  bool running = false;
  bool fastforward = false;
  uint32_t framesshown = 0;   // since the last whole second
  uint32_t framesrun = 0;
  uint32_t framecounter = 0;  // since the last frame that was on time
  uint32_t fpsshown = 0;      // the previous second's counts
  uint32_t fpsrun = 0;
  uint64_t totalframes = 0;   // emulated since the loop was created
  double emutime = 0;         // real time matching the emulated time reached
  double now = 0;
  double skiphyst = 0;
  std::string rompath;
  std::string statebase;      // quick states are statebase + ".snN"
  int32_t stateslot = 1;
  int32_t sgbwait = 0;
  bool soundon = false;
  std::string statustext;
  double statusend = 0;
  int32_t bordercountdown = 0;

 private:
  // tjoypadtarget
  void setjoybit(int player, int bit, bool pressed) override;
  void inputchanged() override;
  void setfastforward(bool held) override;
  void hotkey(tjoyaction action) override;

  void frame();
  void stamp(int phase) { timingstamps[phase] = time.precise(); }
  void beforeframe();
  void afterframe(int32_t units);
  void presentframe();
  void borderwait();
  void recordmovie();
  void checktime(int32_t units);
  void secondtick();
  void queryoutput();
  void pace();
  void waitahead();
  void reloadcart();
  void reinitinput();
  void updaterecording(Tsoundoutput& format);
  void checkrecording();
  std::string maintitle();
  std::string linktext();
  void clockstatus();

  twindowobject& window;
  tclock& clock;
  tprecisetime time;
  tloopvideo novideo;
  tloopvideo* videoout = &novideo;
  // Stand-ins until the window attaches the real ones.
  tgbdraw nodraw;
  tsgb nosgb;
  tgblinkbase nolink;
  tdebuggercore nocore;
  tdebugger nodebugger;

  int32_t ontime = 0;  // frames on time in a row
  int32_t skippoll = 0;
  int32_t moviecounter = 0;
  double prevcheck = 0;
  // When the phases of the current pass began (the frame-timing overlay).
  double timingstamps[tdebugoverlays::stampcount] = {};
  bool resetting = false;
};

// The one main loop, for the parts of the program the loop does not call.
extern tmainloop* mainloop;
