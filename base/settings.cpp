#include "base/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "base/files.h"

settingsblock savedsettings;
settingsblock activesettings;

namespace {

enum optionkind : uint8_t { kinteger = 1, kflag = 2, ktext = 3, kreal = 4 };

// One row of the settings table: the member it describes, its kind, its key
// in rux.ini and its default. Only the member pointer and default that match
// the kind are set.
struct toptionentry {
  optionkind kind;
  const char* key;
  int32_t settingsblock::*intvar = nullptr;
  int32_t intdefault = 0;
  bool settingsblock::*flagvar = nullptr;
  bool flagdefault = false;
  std::string settingsblock::*textvar = nullptr;
  const char* textdefault = "";
  double settingsblock::*realvar = nullptr;
  double realdefault = 0;
  // Numbers are brought into [lo, hi] when read: beyond it a value means
  // nothing useful and only feeds overflows further on.
  double lo = -1e300;
  double hi = 1e300;
};

toptionentry row(const char* key, int32_t settingsblock::*var, int32_t def, double lo, double hi) {
  toptionentry e{kinteger, key};
  e.intvar = var;
  e.intdefault = def;
  e.lo = lo;
  e.hi = hi;
  return e;
}
toptionentry row(const char* key, bool settingsblock::*var, bool def) {
  toptionentry e{kflag, key};
  e.flagvar = var;
  e.flagdefault = def;
  return e;
}
toptionentry row(const char* key, std::string settingsblock::*var, const char* def) {
  toptionentry e{ktext, key};
  e.textvar = var;
  e.textdefault = def;
  return e;
}
toptionentry row(const char* key, double settingsblock::*var, double def, double lo, double hi) {
  toptionentry e{kreal, key};
  e.realvar = var;
  e.realdefault = def;
  e.lo = lo;
  e.hi = hi;
  return e;
}

// The key is the member's name, so the two can never drift apart.
#define OPT(name, def) row(#name, &settingsblock::name, def)
#define OPTR(name, def, lo, hi) row(#name, &settingsblock::name, def, lo, hi)

// In file order.
const toptionentry optiontable[] = {
    OPTR(Version, 130, 0, 1000000),
    OPT(WaveOut, true),
    OPT(WavFileOut, false),
    OPT(Outchan, false),
    OPTR(Samplerate, 44100.0, 8000, 192000),
    row("8Bits", &settingsblock::EightBits, false),
    OPT(WavFilename, "gbsound.wav"),
    OPT(RecordMovie, false),
    OPT(RecordHalfSpeed, true),
    OPT(LastRomDir, ""),
    OPT(RomDir, ""),
    OPT(SaveRamDir, ""),
    OPTR(Width, 320, 160, 16384),
    OPTR(Height, 288, 144, 16384),
    OPTR(WinX, 0, -65536, 65536),
    OPTR(WinY, 0, -65536, 65536),
    OPT(PauseOnDefocus, false),
    OPT(NoWindow, false),
    OPT(DblClickBorderless, false),
    OPTR(Windowmode, 0, 0, 4),
    OPTR(FullscreenMode, 1, 0, 1),
    OPTR(Gamma, 2.0, 0, 10),
    OPTR(ColorSaturation, 0.85, 0, 4),
    OPTR(ColorWhitepoint, 16777215, 0, 16777215),
    OPT(ReflectorColor, ""),
    OPT(DetectGBP, false),
    OPT(DetectGBA, false),
    OPT(StayOnTop, false),
    OPT(FrameRate, false),
    OPTR(MaxSkip, 3, 0, 100),
    OPT(CheatAutoSave, false),
    OPT(StateAutoConvert, true),
    OPT(StateRomPath, true),
    OPT(ScreenshotPNG, true),
    OPT(RTCLegacy, true),
    OPT(RTCVBA, true),
    OPTR(Volume, 90, 0, 100),
    OPT(LCDcolors, true),
    OPTR(Interpolation, 0, 0, 255),
    OPT(Pitch, false),
    OPT(Sleep, true),
    OPT(MMTimer, true),
    OPT(JoySleep, false),
    OPTR(Speed, 1.0, 0.01, 100),
    OPTR(UndelayedSpeed, 10.0, 0.01, 1000),
    OPT(Background, "backgrnd.bmp"),
    OPT(BackgroundGBC, ""),
    OPTR(SoundBufSize, 50, 10, 500),
    OPTR(Border, 1, 0, 3),
    OPT(Blend, false),
    OPTR(Doubler, 0, 0, 3),
    OPT(StartOpen, false),
    OPT(SQWave, true),
    OPT(SGBnocolors, false),
    OPT(nullgfx, false),
    OPTR(bpp, 0, 0, 32),
    OPT(DSound, true),
    OPT(DSoundWarning, false),
    OPT(GfxOut, "auto"),
    OPTR(DDrawBB, 1, 0, 1),
    OPT(DDrawFS, false),
    OPT(DDrawForceNT6, false),
    OPT(TripleBuffer, false),
    OPT(DDrawFSWidth, "640"),
    OPT(DDrawFSHeight, "480"),
    OPT(DDrawFSHz, ""),
    OPT(DDrawWarning, false),
    OPTR(VSync, 0, 0, 4),
    OPT(fastSGB, true),
    OPT(SpriteLimit, true),
    OPT(DebugEcho, false),
    OPT(EmulateHaltBug, true),
    OPT(DebugHaltBugBreak, false),
    OPT(DebugSgbStartBreak, false),
    OPT(EmulateInaccVRAM, true),
    OPT(DebugVRAMbreak, false),
    OPT(DebugDisableLCD, false),
    OPT(EmulateSramD, true),
    OPT(DebugSramBreak, false),
    OPT(DebugMBCaddr, false),
    OPT(DebugSrcBrk, false),
    OPTR(UninitedWRAM, 0, 0, 2),
    OPT(WRAMinitvalue, "00"),
    OPT(DebugWRAMbreak, false),
    OPT(DebugInc16OAMBreak, false),
    OPT(DebugScreen, false),
    OPT(DebugHexLower, false),
    OPT(DebugLowercase, true),
    OPT(DebugRgbdsSyntax, false),
    OPT(DebugCountedClocks, true),
    OPT(CpuMeter, true),
    OPTR(SystemMode, 3, 0, 6),
    OPT(RegClick, false),
    OPT(StartDebug, false),
    OPT(DebugEsc, true),
    OPTR(DebugBgColor, 16777215, 0, 16777215),
    OPTR(DebugTextColor, 0, 0, 16777215),
    OPTR(DebugHLTextColor, 16777215, 0, 16777215),
    OPTR(DebugBrkColor, 255, 0, 16777215),
    OPTR(DebugCurrentColor, 16711680, 0, 16777215),
    OPTR(DebugHilightColor, 8421504, 0, 16777215),
    OPTR(DebugFontSize, 9, 4, 72),
    OPT(DebugFont, "courier new"),
    OPTR(DebugFontDense, 2, 0, 2),
    OPTR(DataFollow, 0, 0, 5),
    OPTR(PDMode, 0, 0, 255),
    OPT(PDCartMode, false),
    OPT(GBCpalPD, false),
    OPT(LoadRomWarnings, true),
    OPT(BOpendialog, false),
    OPT(JoyFocus, true),
    OPT(JoyOpposite, false),
    OPT(RemoteJoy, true),
    OPT(LinkListenAddr, "8765"),
    OPT(LinkConnectAddr, "127.0.0.1"),
    OPT(DmgBootRom, ""),
    OPT(CgbBootRom, ""),
    OPT(BootromEnabled, false),
    OPT(GbcPaletteKeys, false),
    OPTR(MBC7Joystick, 0, 0, 16),
};

#undef OPT
#undef OPTR

constexpr int32_t nocode = -1;

// Player 0's keyboard: arrows (right, left, up, down), S, A, Shift, Enter,
// then the emulator's own actions on the keypad and function keys.
constexpr int32_t player0keys[17] = {0x27, 0x25, 0x26, 0x28, 0x53, 0x41, 0x10, 0x0D, nocode,
                                     nocode, 0x6B, 0x73, 0x71, 0x6A, 0x6D, 0x1B, nocode};

// The "RUX (lcd green)" preset, lightest to darkest, red in the low byte.
constexpr uint32_t defaultshades[4] = {0xD0F8E0, 0x70C088, 0x566834, 0x201808};

// Keys compare without regard to case, and only ASCII letters occur in them;
// std::toupper would depend on the locale.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

const toptionentry* findoption(const std::string& upperkey) {
  static const auto index = [] {
    std::unordered_map<std::string, const toptionentry*> m;
    for (const toptionentry& e : optiontable) m.emplace(upper(e.key), &e);
    return m;
  }();
  auto it = index.find(upperkey);
  return it == index.end() ? nullptr : it->second;
}

// Whole-value parsers: trailing junk makes a value unparsable, and the
// setting then keeps what it had.
// from_chars takes a minus but no plus sign; "+-1" stays unparsable.
bool dropplus(std::string_view& v) {
  if (v.empty() || v[0] != '+') return true;
  v.remove_prefix(1);
  return v.empty() || v[0] != '-';
}

bool parseint(std::string_view v, int32_t& out) {
  if (!dropplus(v)) return false;
  int32_t n = 0;  // from_chars stores "12" of "12x" before we see the "x"
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return false;
  out = n;
  return true;
}

bool parsehex(std::string_view v, uint32_t& out) {
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n, 16);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return false;
  out = n;
  return true;
}

// from_chars always uses ".", whatever the user's locale says. Infinities
// and NaN are refused: no setting means anything with them.
bool parsereal(std::string_view v, double& out) {
  if (!dropplus(v)) return false;
  double d = 0;  // as for integers, only a whole value may land in out
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) return false;
  out = d;
  return true;
}

// Cuts to maxsettingtext characters, counting UTF-8 sequences as one so a
// path is never cut inside a character.
std::string cuttext(std::string_view v) {
  size_t chars = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    bool starts = (static_cast<uint8_t>(v[i]) & 0xC0) != 0x80;
    if (starts && ++chars > maxsettingtext) return std::string(v.substr(0, i));
  }
  return std::string(v);
}

// A decimal number at a fixed place in a key ("Joypad2", "Recent7"), or the
// fallback when it is missing or unparsable.
int32_t keynumber(std::string_view key, size_t pos, size_t len, int32_t fallback) {
  if (pos >= key.size()) return fallback;
  int32_t n;
  return parseint(key.substr(pos, len), n) ? n : fallback;
}

std::string formatreal(double v);

// A number brought into its row's range. Where the range starts above 0,
// a value not above 0 means "not set" and gives the default (a speed of 0
// is the normal speed). Reals keep only the eight decimals the file holds,
// so a value written and read back stays the same.
double inrange(const toptionentry& e, double v, double def) {
  if (e.lo > 0 && !(v > 0)) return def;
  v = std::clamp(v, e.lo, e.hi);
  if (e.kind == kreal) {
    std::string text = formatreal(v);
    std::from_chars(text.data(), text.data() + text.size(), v);
  }
  return v;
}

void setoptionvalue(settingsblock& s, const toptionentry& e, std::string_view value) {
  switch (e.kind) {
    case kinteger: {
      int32_t n;
      if (parseint(value, n)) s.*e.intvar = static_cast<int32_t>(inrange(e, n, e.intdefault));
      break;
    }
    case kflag: s.*e.flagvar = value == "1"; break;
    case ktext: s.*e.textvar = cuttext(value); break;
    case kreal: {
      double d;
      if (parsereal(value, d)) s.*e.realvar = inrange(e, d, e.realdefault);
      break;
    }
  }
}

// 17 codes as pairs of hex digits; "FF" means none. A pair that is missing
// or unparsable keeps its code.
void readcodes(std::string_view value, int32_t (&codes)[17]) {
  for (size_t i = 0; i < 17 && 2 * i + 2 <= value.size(); ++i) {
    uint32_t code;
    if (parsehex(value.substr(2 * i, 2), code))
      codes[i] = code == 0xFF ? nocode : static_cast<int32_t>(code);
  }
}

void readcolor(settingsblock& s, std::string_view key, std::string_view value) {
  int32_t index;
  uint32_t color;
  if (!parseint(key.substr(5, 5), index) || !parsehex(value, color) || color > 0xFFFFFF)
    return;
  index &= 15;
  s.colors[index] = color;
  // The background shades double as the defaults of the other three groups;
  // their own keys come later in the file and override this.
  if (index < 4)
    for (int g = 1; g < 4; ++g) s.colors[index + 4 * g] = color;
}

bool startswith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The keys outside the table. False when the key is none of them.
bool setlistoption(settingsblock& s, const std::string& key, std::string_view value) {
  if (startswith(key, "JOYPAD")) {
    readcodes(value, s.joykeys[keynumber(key, 6, 2, 0) & 3]);
  } else if (startswith(key, "JOYSTICKNUM")) {
    int32_t num;
    if (parseint(value, num)) s.joysticknum[keynumber(key, 11, 2, 0) & 3] = std::clamp(num, 0, 16);
  } else if (startswith(key, "JOYSTICKBTN")) {
    readcodes(value, s.joybuttons[keynumber(key, 11, 2, 0) & 3]);
  } else if (startswith(key, "COLOR") && key.size() > 5 && key[5] >= '0' && key[5] <= '9') {
    readcolor(s, key, value);
  } else if (key == "COLORSCHEME") {
    s.colorschemes.emplace_back(value);
  } else if (startswith(key, "RECENT")) {
    int32_t i = keynumber(key, 6, 2, -1);
    if (i >= 0 && i < 10) s.recent[i] = cuttext(value);
  } else {
    return false;
  }
  return true;
}

bool applyoption(settingsblock& s, std::string_view key, std::string_view value) {
  std::string ukey = upper(key);
  if (const toptionentry* e = findoption(ukey)) {
    setoptionvalue(s, *e, value);
    return true;
  }
  return setlistoption(s, ukey, value);
}

void applyline(settingsblock& s, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on Windows
  size_t eq = line.find('=');
  if (eq != std::string_view::npos) applyoption(s, line.substr(0, eq), line.substr(eq + 1));
}

// Values that would leave the program unusable, older files, and the
// troubleshooting switches, which are meant to last only as long as PDMode.
void fixupsettings(settingsblock& s) {
  if (!(s.Speed > 0)) s.Speed = 1;
  if (s.Volume < 0) s.Volume = 0;
  if (s.Volume > 100) s.Volume = 100;
  if (s.Version < 130) {
    s.Version = 130;
    s.SQWave = true;
    s.VSync = 0;
    s.CpuMeter = true;
    if (s.SoundBufSize == 42) s.SoundBufSize = 50;
  }
  if (s.PDMode == 0) resetaccuracysettings(s);
}

// Limits for damaged files: no real line comes near them, and memory stays
// bounded whatever the file holds. Longer lines keep only their start (the
// key is all that matters there); past the file limit reading stops.
constexpr size_t maxlinebytes = 64 * 1024;
constexpr size_t maxfilebytes = 16 * 1024 * 1024;

template <class F>
void forEachLine(std::istream& in, F&& f) {
  std::string line;
  char buf[16384];
  size_t total = 0;
  bool first = true;
  while (total < maxfilebytes) {
    in.read(buf, sizeof buf);
    std::string_view chunk(buf, static_cast<size_t>(in.gcount()));
    if (chunk.empty()) break;
    total += chunk.size();
    // A byte order mark from a Windows editor would otherwise hide the first key.
    if (first && startswith(chunk, "\xEF\xBB\xBF")) chunk.remove_prefix(3);
    first = false;
    for (size_t nl; (nl = chunk.find('\n')) != std::string_view::npos;) {
      line.append(chunk.substr(0, std::min(nl, maxlinebytes - line.size())));
      f(std::string_view(line));
      line.clear();
      chunk.remove_prefix(nl + 1);
    }
    line.append(chunk.substr(0, maxlinebytes - line.size()));
  }
  if (!line.empty()) f(std::string_view(line));  // no final newline
}

// "0.########": up to eight decimals, no trailing zeros, "." always.
std::string formatreal(double v) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 8);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string hexbyte(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

std::string hexcodes(const int32_t (&codes)[17]) {
  std::string s;
  for (int32_t c : codes) s += hexbyte(static_cast<uint32_t>(c) & 0xFF);
  return s;
}

// A line break inside a value (a file name may hold one) would split the
// line and let the rest pass for another setting when read back.
std::string oneline(std::string_view v) {
  std::string s;
  for (char c : v)
    if (c != '\n' && c != '\r') s += c;
  return s;
}

std::string optionvalue(const settingsblock& s, const toptionentry& e) {
  switch (e.kind) {
    case kinteger: return std::to_string(s.*e.intvar);
    case kflag: return s.*e.flagvar ? "1" : "0";
    case ktext: return oneline(s.*e.textvar);
    case kreal: return formatreal(s.*e.realvar);
  }
  return {};
}

std::string settingstext(const settingsblock& s) {
  std::string out;
  auto line = [&out](std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
  };
  for (const toptionentry& e : optiontable) line(e.key, optionvalue(s, e));
  for (int n = 0; n < 4; ++n) {
    std::string p = std::to_string(n);
    line("Joypad" + p, hexcodes(s.joykeys[n]));
    line("JoystickBtn" + p, hexcodes(s.joybuttons[n]));
    line("JoystickNum" + p, std::to_string(s.joysticknum[n]));
  }
  for (int n = 0; n < 16; ++n) {
    uint32_t c = s.colors[n];
    line("Color" + std::to_string(n), hexbyte(c >> 16) + hexbyte(c >> 8) + hexbyte(c));
  }
  for (int n = 0; n < 10; ++n) line("Recent" + std::to_string(n), oneline(s.recent[n]));
  for (const std::string& scheme : s.colorschemes) line("ColorScheme", oneline(scheme));
  return out;
}

}  // namespace

void resetaccuracysettings(settingsblock& s) {
  s.EmulateSramD = true;
  s.PDCartMode = false;
  s.GBCpalPD = false;
  s.SpriteLimit = true;
  s.EmulateHaltBug = true;
  s.EmulateInaccVRAM = true;
  s.UninitedWRAM = 0;
}

void setdefaults(settingsblock& s) {
  s = settingsblock{};
  for (const toptionentry& e : optiontable) {
    switch (e.kind) {
      case kinteger: s.*e.intvar = e.intdefault; break;
      case kflag: s.*e.flagvar = e.flagdefault; break;
      case ktext: s.*e.textvar = e.textdefault; break;
      case kreal: s.*e.realvar = e.realdefault; break;
    }
  }
  for (auto& player : s.joykeys) std::fill(std::begin(player), std::end(player), nocode);
  for (auto& player : s.joybuttons) std::fill(std::begin(player), std::end(player), nocode);
  std::copy(std::begin(player0keys), std::end(player0keys), s.joykeys[0]);
  for (int i = 0; i < 8; ++i) s.joykeys[1][i] = 0x31 + i;  // digits 1-8
  for (int i = 0; i < 16; ++i) s.colors[i] = defaultshades[i & 3];
}

bool setoption(settingsblock& s, const std::string& key, const std::string& value) {
  return applyoption(s, key, value);
}

void loadsettingsfrom(const std::string& path, settingsblock& s) {
  std::optional<std::vector<uint8_t>> bytes;
  try {
    bytes = readfilehead(path, maxsettingsfile);
  } catch (const std::runtime_error&) {
    return;  // a FIFO or device is never waited on; defaults stand
  }
  if (!bytes) return;
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  forEachLine(in, [&s](std::string_view line) { applyline(s, line); });
  fixupsettings(s);
}

bool writesettingsto(const std::string& path, const settingsblock& s) {
  return writefileatomic(path, std::string_view(settingstext(s)));
}

std::string settingspath() { return absolutepath("rux.ini"); }

void loadsettings() {
  setdefaults(savedsettings);
  loadsettingsfrom(settingspath(), savedsettings);
}

std::string writesettings() {
  std::string path = settingspath();
  std::string reason = replacefile(path, std::string_view(settingstext(savedsettings)));
  return reason.empty() ? reason : "cannot write settings file " + path + ": " + reason;
}

void activatesettings() { activesettings = savedsettings; }

std::string commitsettings() {
  savedsettings = activesettings;
  return writesettings();
}
