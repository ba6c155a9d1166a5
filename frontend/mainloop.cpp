#include "frontend/mainloop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <typeinfo>
#include <utility>

#include "base/files.h"
#include "cart/batteryfile.h"
#include "cart/cartmbcbase.h"
#include "cart/romheader.h"
#include "cart/romload.h"
#include "base/settings.h"
#include "base/files.h"
#include "link/gblinksocket.h"
#include "sound/soundformat.h"
#include "sound/soundoutputgroup.h"
#include "sound/soundoutputnull.h"
#include "video/screenshots.h"

tmainloop* mainloop = nullptr;

namespace {

// Emulation may run this far ahead of real time: the last stretch before
// the emulated time is not waited for, so a late wake-up costs no frame.
constexpr double aheadlimit = 0.02;
// Further behind or ahead than this, and the emulated time is moved to now
// rather than caught up with (a dragged window, a stalled host).
constexpr double stalllimit = 0.2;
constexpr double statusseconds = 1.5;
constexpr int32_t sgbborderframes = 400;
constexpr int64_t batteryseconds = 256;

std::string twodigits(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u", n);
  return text;
}

}  // namespace

tmainloop::tmainloop(twindowobject& window, tclock& clock)
    : joysleep(clock), window(window), clock(clock), time(clock) {
  machine.owner = &window;
  machine.attachdraw(&nodraw);
  machine.sound = &sound;
  machine.sgb = &nosgb;
  nodebugger.core = &nocore;
  machine.debugger = &nodebugger;
  machine.link = &nolink;
  nolink.machine = &machine;
  // A save lost unnoticed is worse than a box at an awkward moment.
  machine.batteryfailed = [this](const std::string& reason) { this->window.showmessage(reason, "error"); };
  machine.batterynote = [this](const std::string& text) { this->window.showmessage(text, "rux"); };
  states.cheats = &cheats;
  savestatefile = [this](const std::string& path) { states.savestatefile(path); };
  loadstatefile = [this](const std::string& path) { loadstatewithrom(states, path, true, romfinder); };
  mainloop = this;
}

tmainloop::~tmainloop() {
  // The window is being taken down: standard error is all that is left.
  machine.batteryfailed = nullptr;
  machine.batterynote = nullptr;
  sound.stopoutput();
  if (mainloop == this) mainloop = nullptr;
}

// --- lifecycle ---------------------------------------------------------------

void tmainloop::run() {
  // Without a cartridge the machine runs the empty slot.
  if (!machine.cart) {
    machine.attachcart(std::make_unique<tcart>());
    machine.reset();
  }
  emutime = time.precise();
  quitting = false;
  soundstart(true);
  paused = false;
  ontime = 0;
  running = true;
  prevcheck = 0;
  skippoll = 0;
  moviecounter = 0;
  skiphyst = 0;
  overlays.cleartiming();
  window.loopstarted();
  machine.link->setactive(true);

  while (!quitting) frame();

  window.loopended();
  running = false;
  soundstart(false);
  if (releasecart) {
    machine.freecart();
    if (!quitting) videoout->rereadborder();
    releasecart = false;
  }
}

void tmainloop::quit() {
  paused = false;
  quitting = true;
  releasecart = true;
  if (!running && hascart()) {
    machine.freecart();
    releasecart = false;
  }
  machine.link->setactive(false);
}

void tmainloop::pause() {
  if (paused) {
    paused = false;
    return;
  }
  soundstart(false);
  paused = true;
  settitle();
  machine.link->setpaused(true);
  while (paused) {
    window.processmessages();
    if (paused) clock.sleep(0.005);
  }
  machine.link->setpaused(false);
  if (!quitting) {
    settitle();
    soundstart(true);
  }
}

void tmainloop::reset(bool reloadcartridge) {
  // A reset started from inside another (through applysettings) is dropped.
  if (resetting) return;
  resetting = true;
  if (reloadcartridge) reloadcart();
  machine.sgb->borderhook = nullptr;
  sgbwait = 0;
  machine.reset();
  applysettings();
  if (machine.sgb->borderhook) soundstart(true);
  resetting = false;
}

void tmainloop::reloadcart() {
  auto* old = dynamic_cast<tcartmbcbase*>(machine.cart.get());
  if (!old) return;
  std::string filebase = old->filebase;
  std::string warnings;
  std::unique_ptr<tcart> fresh = cartfromimage(old->takeimage(), warnings);
  if (!fresh) return;
  // The old cartridge writes its battery file as it goes; the new one reads it.
  machine.attachcart(std::move(fresh));
  machine.cart->setfilebase(filebase);
  machine.loadbattery();
  states.setrom(rompath);
}

void tmainloop::insertcart(std::unique_ptr<tcart> cart, const std::string& path) {
  machine.attachcart(std::move(cart));
  stateslot = 1;
  rompath = path;
  states.setrom(path);
  statebase = batteryfilebase(path);
  machine.cart->setfilebase(statebase);
  machine.loadbattery();
  settitle();
}

void tmainloop::applysettings(bool recreateoutput) {
  reinitinput();
  window.reinitdevices();
  settitle();
  statebase = rompath.empty() ? std::string() : batteryfilebase(rompath);
  romfinder.romdir = activesettings.RomDir.empty() ? std::string() : absolutepath(activesettings.RomDir);
  machine.cpu.haltbugemu = activesettings.EmulateHaltBug;
  sound.configure(activesettings);
  sound.mutemask = 0;
  if (running && !paused) soundstart(true);
  framesshown = framesrun = 0;
  framecounter = 0;
  videoout->rereadborder();
  bordercountdown = videoout->buffercount();
  // SGBnocolors and Border may have changed: the SGB draws its colours again.
  if (machine.sgbmode) machine.sgb->update();
  window.settingsapplied(recreateoutput);
}

void tmainloop::reinitinput() {
  input.setupdevices(activesettings, opencontroller, clock);
}

void tmainloop::soundstart(bool on) {
  sound.stopoutput();
  soundon = false;
  if (!on || window.debuggerstopped()) return;

  auto group = std::make_unique<tsoundoutputgroup>();
  setsoundformat(*group, activesettings);
  try {
    updaterecording(*group);
    if (activesettings.WaveOut && opensounddevice) {
      if (std::unique_ptr<Tsoundoutput> device = opensounddevice()) group->addmember(std::move(device));
    }
    if (recording.active()) {
      if (activesettings.WavFileOut) group->addmember(recording.mixmember());
      // Channel files alone still need pages made.
      if (group->members.empty()) group->addmember(std::make_unique<tsoundoutputnull>());
      // Every page is pushed as it fills, so the files get all of them;
      // the device plays at emulation pace.
      group->pacer = nullptr;
    }
    if (group->members.empty()) return;

    sound.configure(activesettings);
    sound.attachoutput(std::move(group));
    Tsoundoutput* channels[4];
    recording.channeloutputs(channels);
    sound.setchanneloutputs(channels);
    sound.startoutput();
    soundon = true;
  } catch (const std::exception& error) {
    // There is only one device back end, so there is nothing to fall back
    // to: sound goes off until the user switches it on again.
    sound.stopoutput();
    recording.stop();
    activesettings.WaveOut = false;
    activesettings.WavFileOut = false;
    activesettings.Outchan = false;
    window.showmessage(std::string("sound output: ") + error.what(), "error");
  }
}

// A recording goes on across pauses, resets, ROM loads and changes of
// settings: the files are only closed when recording is switched off or
// other files are asked for. While it lasts, the outputs take its format.
void tmainloop::updaterecording(Tsoundoutput& format) {
  bool mix = activesettings.WavFileOut, channels = activesettings.Outchan;
  if (!mix && !channels) {
    recording.stop();
    return;
  }
  std::string file = absolutepath(activesettings.WavFilename);
  if (!recording.matches(file, mix, channels)) recording.start(file, mix, channels, format);
  recording.applyformat(format);
}

// A recording that could not be written (a full disk) has stopped; the game
// and the device go on.
void tmainloop::checkrecording() {
  if (recording.error.empty()) return;
  std::string reason = std::exchange(recording.error, std::string());
  activesettings.WavFileOut = false;
  activesettings.Outchan = false;
  soundstart(true);
  window.showmessage("sound output: " + reason + "; recording stopped", "error");
}

void tmainloop::focuslost() {
  for (int p = 0; p < joyplayercount; ++p)
    for (int b = 0; b < joybuttoncount; ++b) machine.setjoybit(p, b, false);
  // Key-up events go to the window that has the focus now.
  input.keyboard().releaseall();
  fastforward = false;
  settitle();
}

// --- the frame ---------------------------------------------------------------

void tmainloop::frame() {
  stamp(0);
  beforeframe();
  stamp(1);
  int32_t units = machine.runframe();
  stamp(2);
  afterframe(units);
  checktime(units);
  secondtick();
  queryoutput();
  prevcheck = now;
  pace();
  stamp(5);
  overlays.addtiming(timingstamps);
}

void tmainloop::beforeframe() {
  sound.silent = false;
  if (window.minimised()) machine.drawframe = false;
  bool lastskipped = machine.draw->skipframe;
  if (vsync.joysleepon && speedoverride() <= 1) joysleep.wait(lastskipped);
  // While frames are skipped the host is short of time: poll less.
  if (!lastskipped) {
    pollinput();
    skippoll = 0;
  } else if (++skippoll % 16 == 0) {
    pollinput();
  }
  autofire();
}

void tmainloop::afterframe(int32_t units) {
  bool drawn = !machine.draw->skipframe;
  if (drawn) {
    if (bordercountdown > 0) {
      videoout->paintborder();
      --bordercountdown;
    }
    videoout->drawfps();
    overlays.draw(*videoout, joysleep);
  }
  videoout->frameend();
  stamp(3);
  if (drawn) presentframe();
  stamp(4);
  if (machine.link->paused && machine.link->isconnected()) machine.link->setpaused(false);
  window.processmessages();
  ++framesrun;
  ++framecounter;
  ++totalframes;
  borderwait();
  sound.clearunderrun();
  checkrecording();
  if (activesettings.CpuMeter) window.cpumeter(units - machine.haltedunits, units);
  machine.haltedunits = 0;
  recordmovie();
  window.applycheats();
}

void tmainloop::presentframe() {
  // With one picture per 2 or 3 vblanks the extra presents hold the display.
  if (vsync.vsyncok && !vsync.vsynctimed && videoout->vsyncactive()) {
    int extra = activesettings.VSync == vsyncsecond ? 1 : activesettings.VSync == vsyncthird ? 2 : 0;
    for (int i = 0; i < extra; ++i) machine.draw->present();
  }
  machine.draw->present();
  ++framesshown;
  vsync.presented(time.precise());
}

// systemgbcsgbborder runs an SGB cartridge as SGB until its border has arrived,
// then resets it into GBC mode; one that never sends a border gets 400
// frames.
void tmainloop::borderwait() {
  if (machine.sgbmode && machine.sgb->borderhook) {
    machine.sgb->sgb_screen_frozen = 1;
    if (++sgbwait >= sgbborderframes) {
      machine.reset();
      soundstart(true);
    }
  } else if (sgbwait > 0) {
    sgbwait = 0;
    soundstart(true);
  }
}

void tmainloop::recordmovie() {
  if (!activesettings.RecordMovie) return;
  ++moviecounter;
  if (!activesettings.RecordHalfSpeed) moviecounter = 0;
  if (moviecounter % 2 != 0) return;
  try {
    videoout->savescreenshot();
  } catch (const std::exception& error) {
    // Once a frame cannot be written the next will not be either.
    activesettings.RecordMovie = false;
    window.showmessage(error.what(), "error");
  }
}

void tmainloop::checktime(int32_t units) {
  emutime += units / (speed() * unitspersecond);
  now = time.precise();
  // After a stall the emulation goes on from now instead of racing to
  // catch up.
  if (now - prevcheck > stalllimit) {
    emutime = now;
    machine.drawframe = true;
  }
}

void tmainloop::secondtick() {
  int64_t second = static_cast<int64_t>(std::floor(now));
  if (second == static_cast<int64_t>(std::floor(prevcheck))) return;
  fpsshown = framesshown;
  fpsrun = framesrun;
  if (activesettings.FrameRate) {
    settitle();
    videoout->showfps(twodigits(fpsshown) + "/" + twodigits(fpsrun) + "   ");
  }
  framesshown = framesrun = 0;
  clockstatus();
  if (second % batteryseconds == 0 && hascart()) machine.savebattery();
}

// A status message leaves the caption once its time is up.
void tmainloop::clockstatus() {
  if (statustext.empty() || now < statusend) return;
  statustext.clear();
  settitle();
}

void tmainloop::queryoutput() {
  if (!videoout->needsrepaint()) return;
  if (!hascart()) machine.draw->drawlcdoff();
  bordercountdown = videoout->buffercount();
}

void tmainloop::pace() {
  // Linked machines are paced like any other: the link's waits keep the two
  // in step, real time keeps them at the game's speed (without vsync they
  // would race), and time lost waiting for the peer is caught up by
  // skipping the drawing of frames, on both sides alike.
  if (vsync.vsyncok && !vsync.vsynctimed && !window.minimised()) {
    // Presenting waits for the display, which paces the loop.
    machine.drawframe = true;
    return;
  }
  emutime = std::clamp(emutime, now - stalllimit, now + stalllimit);
  if (now >= emutime + aheadlimit + skiphyst) {
    // Late: draw one frame in n until caught up.
    skiphyst = 0.01;
    ontime = 0;
    double override = speedoverride();
    int64_t n = override != 0 ? std::max<int64_t>(10, std::llround(override))
                              : std::max<int64_t>(1, int64_t{activesettings.MaxSkip} + 1);
    machine.drawframe = framecounter % n == 0;
    return;
  }
  skiphyst = 0;
  framecounter = 0;
  machine.drawframe = true;
  if (ontime > 3) waitahead();
  ++ontime;
}

// Waits until the emulation is no more than aheadlimit ahead of real time.
void tmainloop::waitahead() {
  bool sleeper = vsync.joysleepon && speedoverride() <= 1;
  for (;;) {
    double t = time.precise();
    if (t >= emutime - aheadlimit || t < now) break;
    window.processmessages();
    if (vsync.vsynctimed && videoout->vsyncactive()) {
      if (sleeper) joysleep.wait(false);
      machine.draw->present();
      vsync.presented(time.precise());
    } else {
      if (sleeper) joysleep.woke();
      if (activesettings.Sleep) clock.sleep(0.001);
    }
  }
}

double tmainloop::speedoverride() const {
  bool borderawaited = activesettings.fastSGB && machine.sgbmode && machine.sgb->sgb_screen_frozen;
  if (borderawaited || machine.sgb->borderhook) return 10.0;
  if (fastforward) return activesettings.UndelayedSpeed;
  return 0;
}

double tmainloop::speed() const {
  double s = speedoverride();
  if (s == 0) s = activesettings.Speed;
  return s > 0 ? s : 1.0;
}

bool tmainloop::hascart() const { return machine.cart && typeid(*machine.cart) != typeid(tcart); }

// --- picture output ------------------------------------------------------------

void tmainloop::setvideo(tloopvideo* output) {
  videoout = output ? output : &novideo;
  bordercountdown = videoout->buffercount();
}

bool tmainloop::wantvsync() {
  return vsync.want(activesettings.VSync, activesettings.Speed, window.refreshrate());
}

void tmainloop::outputcreated(bool canwaitvblank) {
  double refresh = window.refreshrate();
  vsync.created(canwaitvblank, activesettings.VSync, activesettings.JoySleep, activesettings.Speed,
                refresh, time.precise());
  joysleep = tjoysleep(clock);
  joysleep.setrate(refresh);
}

// --- caption -----------------------------------------------------------------

void tmainloop::settitle() {
  std::string main = maintitle();
  std::string caption = main;
  if (window.debuggerstopped())
    caption = "rux (debugging)";
  else if (!statustext.empty() && time.precise() < statusend)
    caption = "rux - " + statustext;
  window.setcaption(caption);
  window.setembeddercaption(main);
}

std::string tmainloop::maintitle() {
  std::string text;
  if (!hascart())
    text = "rux";
  else if (paused)
    text = "rux (paused)";
  else if (activesettings.FrameRate)
    text = "rux - " + std::to_string(fpsshown) + "/" + std::to_string(fpsrun);
  else
    text = "rux - " + romtitle(*machine.cart);
  return text + linktext();
}

std::string tmainloop::linktext() {
  tgblinkbase& link = *machine.link;
  if (auto* tcp = dynamic_cast<tgblinksocket*>(&link)) return tcp->titlesuffix();
  if (!link.isconnected()) return "";
  if (link.peerpaused) return " (other GB paused)";
  if (!link.peeractive) return " (linked, other GB inactive)";
  return " (linked)";
}

void tmainloop::statusmessage(const std::string& text) {
  statustext = text;
  statusend = time.precise() + statusseconds;
  settitle();
}

// --- input and commands --------------------------------------------------------

void tmainloop::pollinput() { input.pollinput(activesettings, window.focused(), *this); }

void tmainloop::autofire() { input.autofire(*this); }

void tmainloop::setjoybit(int player, int bit, bool pressed) { machine.setjoybit(player, bit, pressed); }

void tmainloop::inputchanged() { window.hidecursor(); }

void tmainloop::setfastforward(bool held) { fastforward = held; }

void tmainloop::hotkey(tjoyaction action) {
  switch (action) {
    case joyquickload: quickload(); break;
    case joyquicksave: quicksave(); break;
    case joyresetgb: reset(true); break;
    case joytogglecheats: window.togglecheats(); break;
    case joypause:
      // Until a debugger is attached there is nothing to break into.
      if (activesettings.DebugEsc && machine.debugger != &nodebugger)
        window.opendebugger();
      else
        pause();
      break;
    case joyscreenshot: screenshot(); break;
    default: break;
  }
}

namespace {

std::string slotfile(const std::string& base, int32_t slot) { return stateslotfile(base, slot); }

}  // namespace

void tmainloop::quicksave() {
  if (!savestatefile) return;
  std::string file = slotfile(statebase, stateslot);
  try {
    savestatefile(file);
    statusmessage("state saved");
  } catch (const std::exception& error) {
    window.showmessage(error.what(), "error while saving " + file);
  }
}

void tmainloop::quickload() { loadstate(slotfile(statebase, stateslot), true); }

void tmainloop::loadstate(const std::string& path, bool quick) {
  try {
    if (quick && loadstatefile)
      loadstatefile(path);
    else
      loadstatewithrom(states, path, false, romfinder);
    statusmessage("state loaded");
  } catch (const std::exception& error) {
    statusmessage(std::string("load state failed: ") + error.what());
  }
}

void tmainloop::screenshot() {
  try {
    // The counter has moved on past the file just written.
    int counter = videoout->savescreenshot();
    statusmessage("screenshot saved: " + screenshotname(counter - 1, activesettings.ScreenshotPNG));
  } catch (const std::exception& error) {
    window.showmessage(error.what(), "error");
  }
}

void tmainloop::togglechannel(int channel) {
  if (channel < 1 || channel > 4) return;
  sound.mutemask ^= static_cast<uint8_t>(1 << (channel - 1));
  std::string heard;
  for (int c = 0; c < 4; ++c) heard += (sound.mutemask >> c) & 1 ? '0' : '1';
  statusmessage("sound channels: " + heard);
}
