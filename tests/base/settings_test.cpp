#include "base/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/base/tempfolder.h"

namespace {

class SettingsFile : public ::testing::Test {
 protected:
  // Defaults, then the given file contents read over them.
  settingsblock load(const std::string& contents) {
    writetext(dir.file("rux.ini"), contents);
    settingsblock s;
    setdefaults(s);
    loadsettingsfrom(dir.file("rux.ini"), s);
    return s;
  }

  static settingsblock defaults() {
    settingsblock s;
    setdefaults(s);
    return s;
  }

  tempfolder dir;
};

TEST_F(SettingsFile, WrittenFileReadsBackUnchanged) {
  settingsblock s = defaults();
  s.Version = 131;
  s.WaveOut = false;
  s.EightBits = true;
  s.Samplerate = 22050.5;
  s.ColorSaturation = 0.12345678;
  s.UndelayedSpeed = 0.25;
  s.Gamma = 1.5;
  s.WinX = -200;
  s.WavFilename = "sons/ünïcode €.wav";
  s.DDrawFSHz = "";
  s.PDMode = 1;  // otherwise reading resets the troubleshooting switches
  s.EmulateSramD = false;
  s.UninitedWRAM = 2;
  s.joykeys[2][16] = 0x41;
  s.joykeys[0][0] = -1;
  s.joybuttons[3][5] = 7;
  s.joysticknum[1] = 2;
  s.colors[5] = 0x123456;
  s.colors[0] = 0xABCDEF;
  s.recent[0] = "/home/me/roms/tetris.gb";
  s.recent[9] = "last.gbc";
  s.colorschemes = {"first scheme", "second=with equals"};

  ASSERT_TRUE(writesettingsto(dir.file("rux.ini"), s));
  settingsblock back = defaults();
  loadsettingsfrom(dir.file("rux.ini"), back);
  EXPECT_EQ(back, s);
}

// The value a key's line holds in a written file.
std::string writtenvalue(std::string text, const std::string& key) {
  text.insert(0, "\n");
  size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return text.substr(at, text.find('\n', at) - at);
}

// Every number read from the file lands where it means something, however
// far out the file's value lies, and reads back as it was written.
TEST_F(SettingsFile, NumbersAreBroughtIntoRange) {
  struct trange {
    const char* key;
    double lo, hi;
  };
  const trange ranges[] = {
      {"Version", 130, 1000000}, {"Samplerate", 8000, 192000}, {"Width", 160, 16384},
      {"Height", 144, 16384}, {"WinX", -65536, 65536}, {"WinY", -65536, 65536},
      {"Windowmode", 0, 4}, {"FullscreenMode", 0, 1}, {"Gamma", 0, 10},
      {"ColorSaturation", 0, 4}, {"ColorWhitepoint", 0, 0xFFFFFF}, {"MaxSkip", 0, 100},
      {"Volume", 0, 100}, {"Interpolation", 0, 255}, {"Speed", 0.01, 100},
      {"UndelayedSpeed", 0.01, 1000}, {"SoundBufSize", 10, 500}, {"Border", 0, 3},
      {"Doubler", 0, 3}, {"bpp", 0, 32}, {"DDrawBB", 0, 1}, {"VSync", 0, 4},
      {"UninitedWRAM", 0, 2}, {"SystemMode", 0, 6}, {"DebugBgColor", 0, 0xFFFFFF},
      {"DebugTextColor", 0, 0xFFFFFF}, {"DebugHLTextColor", 0, 0xFFFFFF},
      {"DebugBrkColor", 0, 0xFFFFFF}, {"DebugCurrentColor", 0, 0xFFFFFF},
      {"DebugHilightColor", 0, 0xFFFFFF}, {"DebugFontSize", 4, 72}, {"DebugFontDense", 0, 2},
      {"DataFollow", 0, 5}, {"PDMode", 0, 255}, {"MBC7Joystick", 0, 16},
      {"JoystickNum2", 0, 16},
  };
  const char* extremes[] = {"-2147483648", "2147483647", "-1", "0", "1e-9", "-1e300", "1e300", "0.123456789"};
  for (const trange& r : ranges) {
    for (const char* value : extremes) {
      settingsblock s = load(std::string(r.key) + "=" + value + "\nPDMode=1\n");
      if (std::string(r.key) == "PDMode") s = load(std::string(r.key) + "=" + value + "\n");
      ASSERT_TRUE(writesettingsto(dir.file("out.ini"), s));
      std::string text = readtext(dir.file("out.ini"));
      std::string written = writtenvalue(text, r.key);
      double number = std::stod(written);
      EXPECT_GE(number, r.lo) << r.key << "=" << value;
      EXPECT_LE(number, r.hi) << r.key << "=" << value;
      settingsblock back = defaults();
      loadsettingsfrom(dir.file("out.ini"), back);
      EXPECT_EQ(back, s) << r.key << "=" << value << " written as " << written;
    }
  }
  // Values not above 0 where only positive ones mean anything: the default.
  EXPECT_EQ(load("Speed=-2\n").Speed, 1);
  EXPECT_EQ(load("Speed=1e-9\n").Speed, 0.01);
  EXPECT_EQ(load("Samplerate=0\n").Samplerate, 44100);
  EXPECT_EQ(load("SoundBufSize=0\n").SoundBufSize, 50);
  EXPECT_EQ(load("Volume=150\n").Volume, 100);
}

TEST_F(SettingsFile, WriteFormats) {
  settingsblock s = defaults();
  s.Speed = 1.0 / 3;
  s.Gamma = -0.000000001;  // rounds to zero, written without a sign
  ASSERT_TRUE(writesettingsto(dir.file("rux.ini"), s));
  std::string text = readtext(dir.file("rux.ini"));

  EXPECT_EQ(text.rfind("Version=130\nWaveOut=1\nWavFileOut=0\nOutchan=0\nSamplerate=44100\n8Bits=0\n", 0),
            0u);
  for (const std::string& line : std::vector<std::string>{
           "\nColorSaturation=0.85\n", "\nSpeed=0.33333333\n", "\nGamma=0\n", "\nDDrawFSHz=\n",
        "\nJoypad0=272526285341100DFFFF6B73716A6D1BFF\nJoystickBtn0=" + std::string(34, 'F') +
            "\nJoystickNum0=0\nJoypad1=3132333435363738" + std::string(18, 'F'),
        "\nColor0=D0F8E0\n", "\nColor15=201808\nRecent0=\n", "\nRecent9=\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.substr(text.size() - 10), "\nRecent9=\n");  // no schemes: nothing after
}

TEST_F(SettingsFile, LineBreakInsideATextDoesNotInjectASetting) {
  settingsblock s = defaults();
  s.recent[0] = "odd\nVolume=3";
  ASSERT_TRUE(writesettingsto(dir.file("rux.ini"), s));
  settingsblock back = defaults();
  loadsettingsfrom(dir.file("rux.ini"), back);
  EXPECT_EQ(back.Volume, 90);
  EXPECT_EQ(back.recent[0], "oddVolume=3");
}

struct readcase {
  const char* name;
  std::string contents;
  std::function<void(const settingsblock&)> check;
};

void PrintTo(const readcase& c, std::ostream* os) { *os << c.name; }

class ReadingLines : public SettingsFile, public ::testing::WithParamInterface<readcase> {};

TEST_P(ReadingLines, Apply) { GetParam().check(load(GetParam().contents)); }

const int32_t none = -1;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingLines,
    ::testing::Values(
        readcase{"KeysIgnoreCase", "wIDTH=640\njoypad1=2725262853411000\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.Width, 640);
                   const int32_t want[17] = {0x27, 0x25, 0x26, 0x28, 0x53, 0x41, 0x10, 0x00,
                                             none, none, none, none, none, none, none, none, none};
                   for (int i = 0; i < 17; ++i) EXPECT_EQ(s.joykeys[1][i], want[i]) << i;
                   EXPECT_EQ(s.joykeys[0][0], 0x27);  // player 0 untouched
                 }},
        readcase{"JoypadPairs", "Joypad2=FF41zz\nJoypad=51\nJoypad7=52\nJoystickBtn3=0aFF\n"
                                "JoystickNum2=3\nJoystickNum1=x\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.joykeys[2][0], none);
                   EXPECT_EQ(s.joykeys[2][1], 0x41);
                   EXPECT_EQ(s.joykeys[2][2], none);  // "zz" keeps the old code
                   EXPECT_EQ(s.joykeys[0][0], 0x51);  // no number: player 0
                   EXPECT_EQ(s.joykeys[3][0], 0x52);  // only the low two bits count
                   EXPECT_EQ(s.joybuttons[3][0], 0x0A);
                   EXPECT_EQ(s.joybuttons[3][1], none);
                   EXPECT_EQ(s.joysticknum[2], 3);
                   EXPECT_EQ(s.joysticknum[1], 0);
                 }},
        readcase{"BackgroundColourFansOut", "Color2=FF0000\n",
                 [](const settingsblock& s) {
                   for (int i : {2, 6, 10, 14}) EXPECT_EQ(s.colors[i], 0xFF0000u) << i;
                   EXPECT_EQ(s.colors[1], 0x70C088u);
                   EXPECT_EQ(s.colors[3], 0x201808u);
                 }},
        readcase{"LaterGroupKeysOverrideTheFanOut",
                 "color18=0000FF\nColor6=FF0000\nColor10=00ff00\nColor4=1000000\nColor5=xyz\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.colors[2], 0x0000FFu);  // 18 & 15 = 2, which fans out
                   EXPECT_EQ(s.colors[14], 0x0000FFu);
                   EXPECT_EQ(s.colors[6], 0xFF0000u);
                   EXPECT_EQ(s.colors[10], 0x00FF00u);
                   EXPECT_EQ(s.colors[4], 0xD0F8E0u);  // wider than 24 bits: kept
                   EXPECT_EQ(s.colors[5], 0x70C088u);
                 }},
        readcase{"OldVersionUpgrades",
                 "Version=120\nSoundBufSize=42\nSQWave=0\nVSync=2\nCpuMeter=0\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.Version, 130);
                   EXPECT_EQ(s.SoundBufSize, 50);
                   EXPECT_TRUE(s.SQWave);
                   EXPECT_EQ(s.VSync, 0);
                   EXPECT_TRUE(s.CpuMeter);
                 }},
        readcase{"CurrentVersionKeepsItsValues", "Version=130\nSoundBufSize=42\nVSync=2\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.SoundBufSize, 42);
                   EXPECT_EQ(s.VSync, 2);
                 }},
        readcase{"PDModeZeroResetsTroubleshooting",
                 "EmulateSramD=0\nPDCartMode=1\nGBCpalPD=1\nSpriteLimit=0\nEmulateHaltBug=0\n"
                 "EmulateInaccVRAM=0\nUninitedWRAM=2\n",
                 [](const settingsblock& s) {
                   EXPECT_TRUE(s.EmulateSramD);
                   EXPECT_FALSE(s.PDCartMode);
                   EXPECT_FALSE(s.GBCpalPD);
                   EXPECT_TRUE(s.SpriteLimit);
                   EXPECT_TRUE(s.EmulateHaltBug);
                   EXPECT_TRUE(s.EmulateInaccVRAM);
                   EXPECT_EQ(s.UninitedWRAM, 0);
                 }},
        readcase{"PDModeKeepsTroubleshooting", "PDMode=1\nEmulateSramD=0\nUninitedWRAM=2\n",
                 [](const settingsblock& s) {
                   EXPECT_FALSE(s.EmulateSramD);
                   EXPECT_EQ(s.UninitedWRAM, 2);
                 }},
        readcase{"SpeedZeroBecomesOne", "Speed=0\n",
                 [](const settingsblock& s) { EXPECT_EQ(s.Speed, 1.0); }},
        readcase{"NegativeSpeedBecomesOne", "Speed=-2\n",
                 [](const settingsblock& s) { EXPECT_EQ(s.Speed, 1.0); }},
        readcase{"VolumeAboveRange", "Volume=150\n",
                 [](const settingsblock& s) { EXPECT_EQ(s.Volume, 100); }},
        readcase{"VolumeBelowRange", "Volume=-5\n",
                 [](const settingsblock& s) { EXPECT_EQ(s.Volume, 0); }},
        readcase{"LongTextIsCut",
                 "RomDir=" + std::string(300, 'x') + "\nRecent4=" + std::string(254, 'y') +
                     "\xC3\xA9\xC3\xA9\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.RomDir, std::string(255, 'x'));
                   // Characters, not bytes: the first "é" stays whole.
                   EXPECT_EQ(s.recent[4], std::string(254, 'y') + "\xC3\xA9");
                 }},
        readcase{"FlagsNeedExactlyOne",
                 "WaveOut=true\nSleep=01\nMMTimer=1 \nStayOnTop=1\nDSound=\n",
                 [](const settingsblock& s) {
                   EXPECT_FALSE(s.WaveOut);
                   EXPECT_FALSE(s.Sleep);
                   EXPECT_FALSE(s.MMTimer);
                   EXPECT_TRUE(s.StayOnTop);
                   EXPECT_FALSE(s.DSound);
                 }},
        readcase{"UnparsableNumbersKeepTheirValue",
                 "Gamma=1,5\nColorSaturation=0.5x\nUndelayedSpeed=inf\nSamplerate=nan\n"
                 "Width=abc\nHeight=12x\nWinX=\nMaxSkip=99999999999\nDebugFontSize=+-1\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.Gamma, 2.0);
                   EXPECT_EQ(s.ColorSaturation, 0.85);
                   EXPECT_EQ(s.UndelayedSpeed, 10.0);
                   EXPECT_EQ(s.Samplerate, 44100.0);
                   EXPECT_EQ(s.Width, 320);
                   EXPECT_EQ(s.Height, 288);
                   EXPECT_EQ(s.WinX, 0);
                   EXPECT_EQ(s.MaxSkip, 3);
                   EXPECT_EQ(s.DebugFontSize, 9);
                 }},
        readcase{"NumbersThatParse", "Gamma=1.5\nSpeed=+2\nWinY=-40\nColorSaturation=1e-1\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.Gamma, 1.5);
                   EXPECT_EQ(s.Speed, 2.0);
                   EXPECT_EQ(s.WinY, -40);
                   EXPECT_EQ(s.ColorSaturation, 0.1);
                 }},
        readcase{"ValuesAreNotTrimmed", "DebugFont= lucida =x\nWidth= 640\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.DebugFont, " lucida =x");
                   EXPECT_EQ(s.Width, 320);
                 }},
        readcase{"RecentAndSchemes",
                 "Recent3=a.gb\nRecent10=b.gb\nRecent=c.gb\nColorScheme=one\ncolorscheme=two\n",
                 [](const settingsblock& s) {
                   EXPECT_EQ(s.recent[3], "a.gb");
                   for (int i : {0, 1}) EXPECT_EQ(s.recent[i], "") << i;
                   EXPECT_EQ(s.colorschemes, (std::vector<std::string>{"one", "two"}));
                 }}),
    [](const ::testing::TestParamInfo<readcase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, DamagedFileKeepsWhatParsed) {
  std::string junk("\x00\xFF\xFE=\x01\x02\x80", 7);
  std::string contents = "\xEF\xBB\xBFWidth=500\r\n" + junk + "\r\n" +
                         "no equals sign here\r\n" + "Volume" + std::string(2'000'000, '7') +
                         "=5\r\n" + "RomDir=" + std::string(200'000, 'r') + "\r\n" +
                         "UnknownKey=1\r\n=\r\n\r\n" + junk + "Height=100\r\n" +
                         "Recent0=last.gb\r\nSpeed=3";  // no final newline
  settingsblock s = load(contents);
  EXPECT_EQ(s.Width, 500);  // after a byte order mark
  EXPECT_EQ(s.Volume, 90);
  EXPECT_EQ(s.RomDir, std::string(255, 'r'));
  EXPECT_EQ(s.Height, 288);  // junk in front of the key
  EXPECT_EQ(s.recent[0], "last.gb");
  EXPECT_EQ(s.Speed, 3.0);
}

TEST_F(SettingsFile, MissingFileLeavesTheBlockAlone) {
  settingsblock s = defaults();
  s.Speed = 0;  // reading nothing must not run the fix-ups either
  loadsettingsfrom(dir.file("absent.ini"), s);
  EXPECT_EQ(s.Speed, 0.0);
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
  writetext(dir.file("rux.ini"), "Width=500\n");
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
  writetext(dir.file("probe"), "x");
  if (std::filesystem::exists(dir.file("probe")))
    GTEST_SKIP() << "folder permissions do not apply (running as root)";
  EXPECT_FALSE(writesettingsto(dir.file("rux.ini"), defaults()));
  EXPECT_EQ(readtext(dir.file("rux.ini")), "Width=500\n");
}

TEST_F(SettingsFile, FailedRenameLeavesNoTemporaryFile) {
  std::filesystem::create_directories(dir.file("rux.ini/inside"));
  EXPECT_FALSE(writesettingsto(dir.file("rux.ini"), defaults()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("rux.ini/inside")));
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(SetOption, AppliesOneLine) {
  settingsblock s;
  setdefaults(s);
  struct {
    const char* key;
    const char* value;
    bool known;
  } cases[] = {
      {"8bits", "1", true},     {"LCDcolors", "0", true},    {"Gamma", "1.25", true},
      {"joypad0", "FF", true},  {"COLOR1", "010203", true},  {"ColorScheme", "mine", true},
      {"Recent12", "x", true},  {"Width", "bad", true},      {"Colour1", "010203", false},
      {"ColorX", "1", false},   {"", "1", false},            {"Nonsense", "1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(setoption(s, c.key, c.value), c.known) << c.key;
  EXPECT_TRUE(s.EightBits);
  EXPECT_FALSE(s.LCDcolors);
  EXPECT_EQ(s.Gamma, 1.25);
  EXPECT_EQ(s.joykeys[0][0], -1);
  EXPECT_EQ(s.colors[13], 0x010203u);
  EXPECT_EQ(s.colorschemes, std::vector<std::string>{"mine"});
  EXPECT_EQ(s.Width, 320);
}

TEST(SetOption, SkipsTheReadFixUps) {
  settingsblock s;
  setdefaults(s);
  setoption(s, "EmulateSramD", "0");
  setoption(s, "Version", "120");
  EXPECT_FALSE(s.EmulateSramD);
  EXPECT_EQ(s.Version, 120);
}

}  // namespace
