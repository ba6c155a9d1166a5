#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Settings that choose one of several behaviours, by the numbers rux.ini
// stores.

// `Windowmode`: how the main window shows the picture.
enum twindowmode : int32_t { modenormal = 0, modeborderless = 1, modemaximised = 2, modefull = 3, modestretched = 4 };

// `Border`: what is drawn around the screen.
enum tbordermode : int32_t { bordernone = 0, bordersgb = 1, bordersgborpicture = 2, borderpicture = 3 };

// `VSync`: how presenting frames follows the display.
enum tvsyncmode : int32_t {
  vsyncauto = 0,
  vsyncevery = 1,       // one frame a vertical blank
  vsyncsecond = 2,      // one frame every second blank
  vsyncthird = 3,       // one frame every third blank
  vsyncoff = 4,
  vsynctimedwait = 5,   // a timed wait for the blank
  vsyncifsixty = 6,     // every blank when the display runs at 60 Hz
};

// `DataFollow`: what the debugger's data view follows.
enum tdatafollow : int32_t {
  datafollownone = 0, datafollowcode = 1, datafollowbc = 2, datafollowde = 3, datafollowhl = 4, datafollowpc = 5,
};

// `UninitedWRAM`: what RAM holds at power-on.
enum tuninitedram : int32_t { ramlikehardware = 0, ramfilled = 1, ramrandom = 2 };

// The hardware `SystemMode` asks for, by the numbers rux.ini stores.
enum tsystemmode : int32_t {
  systemdmg = 0,
  systemgbc = 1,
  systemsgb = 2,
  systemautogbc = 3,       // automatic, GBC preferred
  systemautosgb = 4,       // automatic, SGB preferred
  systemsgbandgbc = 5,     // SGB and GBC features together
  systemgbcsgbborder = 6,  // SGB until the border has come, then GBC
};

// Every user setting in one record. Members of the table part are named after
// their key in rux.ini (the key "8Bits" is not a C++ name, hence EightBits).
// Table order here is the order the file is written in.
struct settingsblock {
  int32_t Version = 0;
  bool WaveOut = false;
  bool WavFileOut = false;
  bool Outchan = false;
  double Samplerate = 0;
  bool EightBits = false;
  std::string WavFilename;
  bool RecordMovie = false;
  bool RecordHalfSpeed = false;
  std::string LastRomDir;
  std::string RomDir;
  std::string SaveRamDir;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t WinX = 0;
  int32_t WinY = 0;
  bool PauseOnDefocus = false;
  bool NoWindow = false;
  bool DblClickBorderless = false;
  int32_t Windowmode = modenormal;
  int32_t FullscreenMode = 0;
  double Gamma = 0;
  double ColorSaturation = 0;
  int32_t ColorWhitepoint = 0;
  std::string ReflectorColor;
  bool DetectGBP = false;
  bool DetectGBA = false;
  bool StayOnTop = false;
  bool FrameRate = false;
  int32_t MaxSkip = 0;
  bool CheatAutoSave = false;
  bool StateAutoConvert = false;
  bool StateRomPath = false;
  bool ScreenshotPNG = false;  // 0: BMP, as older versions wrote
  bool RTCLegacy = false;
  bool RTCVBA = false;
  int32_t Volume = 0;
  bool LCDcolors = false;
  int32_t Interpolation = 0;
  bool Pitch = false;
  bool Sleep = false;
  bool MMTimer = false;
  bool JoySleep = false;
  double Speed = 0;
  double UndelayedSpeed = 0;
  std::string Background;
  std::string BackgroundGBC;
  int32_t SoundBufSize = 0;
  int32_t Border = bordernone;
  bool Blend = false;
  int32_t Doubler = 0;
  bool StartOpen = false;
  bool SQWave = false;
  bool SGBnocolors = false;
  bool nullgfx = false;
  int32_t bpp = 0;
  bool DSound = false;
  bool DSoundWarning = false;
  std::string GfxOut;
  int32_t DDrawBB = 0;
  bool DDrawFS = false;
  bool DDrawForceNT6 = false;
  bool TripleBuffer = false;
  std::string DDrawFSWidth;
  std::string DDrawFSHeight;
  std::string DDrawFSHz;
  bool DDrawWarning = false;
  int32_t VSync = vsyncauto;
  bool fastSGB = false;
  bool SpriteLimit = false;
  bool DebugEcho = false;
  bool EmulateHaltBug = false;
  bool DebugHaltBugBreak = false;
  bool DebugSgbStartBreak = false;
  bool EmulateInaccVRAM = false;
  bool DebugVRAMbreak = false;
  bool DebugDisableLCD = false;
  bool EmulateSramD = false;
  bool DebugSramBreak = false;
  bool DebugMBCaddr = false;
  bool DebugSrcBrk = false;
  int32_t UninitedWRAM = ramlikehardware;
  std::string WRAMinitvalue;
  bool DebugWRAMbreak = false;
  bool DebugInc16OAMBreak = false;
  bool DebugScreen = false;
  bool DebugHexLower = false;
  bool DebugLowercase = false;
  bool DebugRgbdsSyntax = false;  // disassembly and "( )" as rgbasm has them
  bool DebugCountedClocks = false;
  bool CpuMeter = false;
  int32_t SystemMode = systemdmg;  // a tsystemmode
  bool RegClick = false;
  bool StartDebug = false;
  bool DebugEsc = false;
  int32_t DebugBgColor = 0;
  int32_t DebugTextColor = 0;
  int32_t DebugHLTextColor = 0;
  int32_t DebugBrkColor = 0;
  int32_t DebugCurrentColor = 0;
  int32_t DebugHilightColor = 0;
  int32_t DebugFontSize = 0;
  std::string DebugFont;
  int32_t DebugFontDense = 0;
  int32_t DataFollow = datafollownone;
  int32_t PDMode = 0;
  bool PDCartMode = false;
  bool GBCpalPD = false;
  bool LoadRomWarnings = false;
  bool BOpendialog = false;
  bool JoyFocus = false;
  bool JoyOpposite = false;
  bool RemoteJoy = false;
  std::string LinkListenAddr;
  std::string LinkConnectAddr;
  std::string DmgBootRom;
  std::string CgbBootRom;
  bool BootromEnabled = false;
  bool GbcPaletteKeys = false;
  int32_t MBC7Joystick = 0;

  // Per player (0-3): keyboard codes (Windows virtual-key codes) and
  // controller buttons for the 17 joypad actions, -1 = none.
  int32_t joykeys[4][17] = {};
  int32_t joybuttons[4][17] = {};
  int32_t joysticknum[4] = {};
  // DMG shades: background 0-3, window 4-7, sprites 8-11 and 12-15, each
  // 0xBBGGRR (red in the low byte), as the file stores them.
  uint32_t colors[16] = {};
  std::string recent[10];
  std::vector<std::string> colorschemes;  // "ColorScheme=" lines, in order

  bool operator==(const settingsblock&) const = default;
};

// Text settings never hold more than this many characters.
constexpr size_t maxsettingtext = 255;

extern settingsblock savedsettings;   // what the file holds; the options dialog edits it
extern settingsblock activesettings;  // what the running program reads

void setdefaults(settingsblock& s);
// The exactness switches back at their hardware-like values (troubleshooting
// mode off).
void resetaccuracysettings(settingsblock& s);
// Defaults, then rux.ini read into savedsettings.
void loadsettings();
// Reads a settings file over s (the caller sets defaults first if wanted);
// a missing or unreadable file leaves s as it is. Post-read fix-ups apply.
void loadsettingsfrom(const std::string& path, settingsblock& s);
// Settings files are read up to this size; the rest is ignored.
inline constexpr size_t maxsettingsfile = 16 << 20;
// savedsettings to rux.ini; returns why it could not ("cannot write
// settings file PATH: REASON"), empty on success.
std::string writesettings();
// Writes atomically (temp file + rename); false when it could not.
bool writesettingsto(const std::string& path, const settingsblock& s);
void activatesettings();  // savedsettings -> activesettings
std::string commitsettings();  // activesettings -> savedsettings, then writesettings
std::string settingspath();  // full path of rux.ini

// Applies one KEY=VALUE exactly as a file line would (without the post-read
// fix-ups). False when the key is neither a table key nor a list prefix.
bool setoption(settingsblock& s, const std::string& key, const std::string& value);
