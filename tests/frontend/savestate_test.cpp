// The state file: its chunks, the reader's errors (which must leave the
// running machine untouched), the ROM identity, the older format and the
// search for a state's ROM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/random.h"
#include "oldsnapshotfile.h"
#include "stateprograms.h"
#include "staterig.h"
#include "tests/base/tempfolder.h"

namespace fs = std::filesystem;

namespace {

class SaveState : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = activesettings;
    setdefaults(activesettings);
    randomseed(11);
  }
  void TearDown() override { activesettings = saved; }

  static std::vector<uint8_t> chunk(const std::string& name, std::vector<uint8_t> data) {
    std::vector<uint8_t> out(name.begin(), name.end());
    out.push_back(0);
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  static std::vector<uint8_t> le32(int32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
  }
  static const tloadstate* find(const std::vector<tloadstate>& chunks, const std::string& name) {
    for (const tloadstate& c : chunks)
      if (c.name == name) return &c;
    return nullptr;
  }

  settingsblock saved;
  tempfolder dir;
};

TEST_F(SaveState, ChunksFollowTheHardwareMode) {
  struct tcase {
    const char* name;
    uint8_t cgb;
    int32_t wram, vram;
    bool gbcregisters;
  } cases[] = {{"dmg", 0x00, 8192, 8192, false}, {"gbc", 0x80, 32768, 16384, true}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    activesettings.SystemMode = systemautogbc;
    tstaterig rig(programimage({0x18, 0xFE}, c.cgb), "/roms/mode.gb");
    rig.runframes(2);
    std::vector<uint8_t> image = rig.states.saveimage();
    std::vector<tloadstate> chunks = splitchunks(image.data(), image.size());
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].name, "RUX1.0");
    EXPECT_EQ(chunks[0].size, 0);
    EXPECT_EQ(chunks[1].name, "rommd5");
    EXPECT_EQ(find(chunks, "WRAM")->size, c.wram);
    EXPECT_EQ(find(chunks, "VRAM")->size, c.vram);
    for (const char* name : {"KEY1", "VBK", "HDMA5", "SVBK", "CPAL"})
      EXPECT_EQ(find(chunks, name) != nullptr, c.gbcregisters) << name;
    // The format mark first, then the ROM, the machine, the sound unit and
    // the cartridge last.
    auto at = [&](const char* name) { return find(chunks, name) - chunks.data(); };
    EXPECT_LT(at("romfile"), at("gbcmode"));
    EXPECT_LT(at("gbcmode"), at("WRAM"));
    EXPECT_LT(at("WRAM"), at("s_st1"));
    EXPECT_LT(at("s_st1"), at("ROMB"));
  }
}

TEST_F(SaveState, DamagedStatesChangeNothing) {
  tstaterig rig(lypollprogram(), "/roms/damage.gb");
  rig.runframes(3);
  std::vector<uint8_t> good = rig.states.saveimage();
  auto after = [&good](std::vector<uint8_t> tail) {
    std::vector<uint8_t> image = good;
    image.insert(image.end(), tail.begin(), tail.end());
    return image;
  };
  std::vector<uint8_t> loudfreq(88, 0);
  loudfreq[12] = 0x88;  // channel 1 frequency 5000
  loudfreq[13] = 0x13;
  // The synthesiser's chunk with one 32-bit field changed.
  auto synthwith = [&good](size_t at, int32_t value) {
    std::vector<tloadstate> chunks = splitchunks(good.data(), good.size());
    const tloadstate* synth = find(chunks, "s_synth");
    std::vector<uint8_t> bytes(synth->data, synth->data + synth->size);
    std::vector<uint8_t> field = le32(value);
    std::copy(field.begin(), field.end(), bytes.begin() + at);
    return bytes;
  };
  std::vector<uint8_t> norom = chunk("RUX1.0", {});
  std::vector<uint8_t> nameless = chunk("AF", {1, 2});
  struct tcase {
    const char* what;
    std::vector<uint8_t> image;
    const char* message;
  } cases[] = {
      {"name without its zero", after({'A', 'F'}), "reached end of file reading chunk name"},
      {"short count", after({'A', 'F', 0, 2, 0}), "reached end of file while reading chunk size"},
      {"negative count", after({'A', 'F', 0, 0xFE, 0xFF, 0xFF, 0xFF}), "negative chunk size"},
      {"huge count", after({'A', 'F', 0, 0xFF, 0xFF, 0xFF, 0x7F, 1}), "reached end of file while reading chunk data"},
      {"word of three bytes", after(chunk("SP", {1, 2, 3})), "excepted data type word, wrong size"},
      {"flag of two bytes", after(chunk("HALT", {1, 1})), "excepted data type boolean, wrong size"},
      {"block of the wrong size", after(chunk("OAM", {1})), "excepted data size 160, wrong size"},
      {"cartridge chunk of the wrong size", after(chunk("ROMB", {1})), "excepted data type longint, wrong size"},
      {"line past the frame", after(chunk("LY", {200})), "impossible value in state: LY"},
      {"LCD event hours away", after(chunk("vidtime", le32(0x7FFFFFFF))), "impossible value in state: vidtime"},
      {"timer step that is no power of two", after(chunk("divstep", le32(12))), "impossible value in state: divstep"},
      {"sound frequency past its table", after(chunk("s_ch1", loudfreq)), "impossible value in state: freq"},
      {"OAM DMA past the end of OAM", after(chunk("oamdma", {1, 0, 0, 0, 0, 161, 0, 0, 0})),
       "impossible value in state: oamdma"},
      {"OAM DMA starting in an hour", after(chunk("oamdma", {1, 0, 0, 0, 0x40, 0, 0, 0, 0})),
       "impossible value in state: oamdma"},
      {"OAM DMA chunk of the wrong size", after(chunk("oamdma", {1})), "excepted data size 9, wrong size"},
      {"TIMA overflow before any time", after(chunk("timaoverflow", le32(-2))),
       "impossible value in state: timaoverflow"},
      {"noise position past its sequence", after(chunk("s_synth", synthwith(16, 0x7FFFFFFF))),
       "impossible value in state: s_synth"},
      {"wave sample past the table", after(chunk("s_synth", synthwith(24, 32))),
       "impossible value in state: s_synth"},
      {"filter average out of reach", after(chunk("s_synth", synthwith(28, -0x7FFFFFFF))),
       "impossible value in state: s_synth"},
      {"no ROM name", norom, "this state has no rom filename"},
      {"ROM name that is not UTF-8", after(chunk("romfile", {'a', 0xC0, 0x80})), "overlong utf-8 sequence"},
      {"ROM name cut inside a character", after(chunk("romfile", {'a', 0xE2, 0x82})),
       "string termination inside utf-8 sequence"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    try {
      rig.states.loadimage(c.image.data(), c.image.size(), false, text, false);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_TRUE(rig.states.saveimage() == good) << "the machine changed";
  }
  std::vector<uint8_t> big(2000001, 0);
  std::string text;
  EXPECT_THROW(rig.states.loadimage(big.data(), big.size(), false, text, false), std::runtime_error);
}

// Counters at the ends of their ranges load and run: the fuzzer found
// sums over them that overflowed (a fault the checked build stops on).
TEST_F(SaveState, CountersAtTheEndsOfTheirRangesLoadAndRun) {
  tstaterig rig(lypollprogram(), "/roms/ends.gb");
  rig.runframes(2);
  std::vector<uint8_t> good = rig.states.saveimage();
  std::vector<tloadstate> chunks = splitchunks(good.data(), good.size());
  const tloadstate* st1 = find(chunks, "s_st1");
  std::vector<uint8_t> farstep(st1->data, st1->data + st1->size);
  std::vector<uint8_t> top = le32(0x7FFFFFFF);
  std::copy(top.begin(), top.end(), farstep.begin());  // the sequencer's step
  struct tcase {
    const char* what;
    std::vector<uint8_t> tail;
  } cases[] = {
      {"sequencer step at the top", chunk("s_st1", farstep)},
      {"divider count at the bottom, countdown past the step",
       [] {
         std::vector<uint8_t> t = chunk("divcount", le32(INT32_MIN));
         std::vector<uint8_t> cd = chunk("timercd", le32(60000));
         t.insert(t.end(), cd.begin(), cd.end());
         return t;
       }()},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = good;
    image.insert(image.end(), c.tail.begin(), c.tail.end());
    std::string text;
    EXPECT_EQ(rig.states.loadimage(image.data(), image.size(), false, text, false), stateloaded) << text;
    rig.runframes(2);
  }
}

// A state has a frame position only while the LCD runs: saved straight
// after a reset or with the LCD switched off for a while, it still loads
// and goes on as the machine that never stopped.
TEST_F(SaveState, StatesWithoutARunningLcdLoad) {
  struct tcase {
    const char* what;
    std::vector<uint8_t> image;
    int frames;  // run before saving
  } const cases[] = {
      {"just after a reset", lypollprogram(), 0},
      {"LCD off for many frames", programimage({0xAF, 0xE0, 0x40, 0x18, 0xFE}), 20},  // LCDC := 0, loop
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tstaterig original(c.image, "/roms/off.gb");
    original.runframes(c.frames);
    std::vector<uint8_t> state = original.states.saveimage();
    tstaterig rig(c.image, "/roms/off.gb");
    std::string text;
    ASSERT_EQ(rig.states.loadimage(state.data(), state.size(), false, text, false), stateloaded) << text;
    original.runframes(3);
    rig.runframes(3);
    EXPECT_TRUE(rig.states.saveimage() == original.states.saveimage());
  }
}

// States written before the OAM DMA, the TIMA overflow and the
// synthesiser were saved still load: the machine has no transfer under way
// and no recent overflow, and the synthesiser goes on from where it stands.
TEST_F(SaveState, StatesWithoutTheNewerChunksLoad) {
  tstaterig original(oamdmaswapprogram(), "/roms/dma.gb");
  do original.runframes(1);
  while (!original.machine.dmaactive);
  std::vector<uint8_t> state = original.states.saveimage();
  std::vector<uint8_t> older;
  for (const tloadstate& c : splitchunks(state.data(), state.size()))
    if (c.name != "oamdma" && c.name != "timaoverflow" && c.name != "s_synth" && c.name != "spritecachefine" &&
        c.name != "s_waveforms" && c.name != "FF72") {
      std::vector<uint8_t> bytes = chunk(c.name, std::vector<uint8_t>(c.data, c.data + c.size));
      older.insert(older.end(), bytes.begin(), bytes.end());
    }
  tstaterig rig(oamdmaswapprogram(), "/roms/dma.gb");
  rig.runframes(1);
  std::string text;
  ASSERT_EQ(rig.states.loadimage(older.data(), older.size(), false, text, false), stateloaded) << text;
  EXPECT_FALSE(rig.machine.dmaactive);
  EXPECT_EQ(rig.machine.timaoverflowat, -1);
  EXPECT_EQ(rig.machine.cpu.PC, original.machine.cpu.PC);
  rig.runframes(2);
}

TEST_F(SaveState, RomIdentityDecidesWhetherTheStateNeedsItsRom) {
  activesettings.StateRomPath = false;
  std::vector<uint8_t> own = lypollprogram();
  std::vector<uint8_t> other = haltprogram();
  tstaterig maker(own, "/old/place/poll.gb");
  maker.runframes(2);
  std::vector<uint8_t> state = maker.states.saveimage();
  // The same state without its digest: only the name can tell.
  std::vector<tloadstate> chunks = splitchunks(state.data(), state.size());
  std::vector<uint8_t> nodigest;
  for (const tloadstate& c : chunks)
    if (c.name != "rommd5") {
      std::vector<uint8_t> bytes = chunk(c.name, std::vector<uint8_t>(c.data, c.data + c.size));
      nodigest.insert(nodigest.end(), bytes.begin(), bytes.end());
    }

  struct tcase {
    const char* what;
    const std::vector<uint8_t>& running;
    const char* runningpath;
    const std::vector<uint8_t>& image;
    bool quick, romalreadyloaded;
    int result;
  } cases[] = {
      {"same ROM elsewhere: the digest matches", own, "/new/place/poll.gb", state, false, false, stateloaded},
      {"other ROM, quick", other, "/roms/halt.gb", state, true, false, stateneedsrom},
      {"other ROM, already searched", other, "/roms/halt.gb", state, false, true, stateloaded},
      {"no digest, other name", own, "/roms/renamed.gb", nodigest, false, false, stateneedsrom},
      {"no digest, other name, quick", own, "/roms/renamed.gb", nodigest, true, false, stateloaded},
      {"no digest, same name in other case", own, "POLL.GB", nodigest, false, false, stateloaded},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tstaterig rig(c.running, c.runningpath);
    std::vector<uint8_t> before = rig.states.saveimage();
    std::string text;
    EXPECT_EQ(rig.states.loadimage(c.image.data(), c.image.size(), c.quick, text, c.romalreadyloaded), c.result);
    if (c.result == stateneedsrom) {
      EXPECT_EQ(text, "poll.gb");
      EXPECT_TRUE(rig.states.saveimage() == before);
    }
  }
}

TEST_F(SaveState, GbcStateTakesAGameBoyAlongToColourHardware) {
  activesettings.SystemMode = systemautogbc;
  tstaterig original(hdmaprogram(), "/roms/hdma.gb");
  original.runframes(30);
  original.machine.writemem(0xFF72, 0x5A);
  original.machine.writemem(0xFF75, 0x30);
  std::vector<uint8_t> state = original.states.saveimage();
  activesettings.SystemMode = systemdmg;
  tstaterig dmg(hdmaprogram(), "/roms/hdma.gb");
  ASSERT_FALSE(dmg.machine.gbchw);
  std::string text;
  ASSERT_EQ(dmg.states.loadimage(state.data(), state.size(), false, text, false), stateloaded);
  EXPECT_TRUE(dmg.machine.gbcmode);
  EXPECT_TRUE(dmg.machine.gbchw);
  EXPECT_EQ(dmg.machine.readmem(0xFF72), 0x5A) << "the spare registers came along";
  EXPECT_EQ(dmg.machine.readmem(0xFF75), 0xBF);
  for (int i = 0; i < 10; i++) {
    original.runframes(1);
    dmg.runframes(1);
    ASSERT_TRUE(dmg.states.saveimage() == original.states.saveimage()) << "frame " << i;
    ASSERT_TRUE(dmg.video.lastframe().data == original.video.lastframe().data) << "frame " << i;
  }
}

TEST_F(SaveState, FailedWriteSaysSo) {
  tstaterig rig(lypollprogram(), "/roms/poll.gb");
  try {
    rig.states.savestatefile(dir.path() + "/no/such/folder/poll.sn1");
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "unable to save file: no such file or directory");
  }
  std::string path = dir.path() + "/poll.sn1";
  rig.states.savestatefile(path);
  EXPECT_EQ(readfile(path, 1 << 20), rig.states.saveimage());
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "poll.sn1") << "no temporary left";
}

// --- the older fixed-layout format ------------------------------------------------

TEST_F(SaveState, OlderSnapshotsLoadAndCanBeConverted) {
  struct tcase {
    bool setting;       // StateAutoConvert
    bool convertolder;  // off in a program that writes only what it is told to
    bool converted;
  } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(testing::Message() << "StateAutoConvert " << c.setting << ", convertolder " << c.convertolder);
    activesettings.StateAutoConvert = c.setting;
    tstaterig rig(lypollprogram(), "C:\\roms\\poll.gb");
    rig.states.convertolder = c.convertolder;
    std::string path = dir.path() + "/poll.sn2";
    std::vector<uint8_t> file = oldsnapshot("C:\\ROMS\\POLL.GB");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    std::string text;
    ASSERT_EQ(rig.states.loadstatefile(path, false, text, false), stateloaded) << text;
    tgb& m = rig.machine;
    EXPECT_EQ(m.cpu.PC, 0x1234);
    EXPECT_EQ(m.cpu.SP, 0xFFF0);
    EXPECT_TRUE(m.cpu.IME);
    EXPECT_EQ(m.IE, 0x05);
    EXPECT_EQ(m.readmem(0xC000), 0x42);
    EXPECT_EQ(m.readmem(0xDFFF), 0x42);
    EXPECT_EQ(m.readmem(0xFE00), 0x11);
    EXPECT_EQ(m.readmem(0xFF80), 0x33);
    EXPECT_EQ(m.draw->scy, 0x17);
    EXPECT_EQ(m.draw->bgp, 0xE4);
    EXPECT_EQ(m.LY, 0x50);
    rig.runframes(2);  // and it runs
    std::vector<uint8_t> after = readfile(path, 1 << 20);
    EXPECT_EQ(std::string(after.begin(), after.begin() + 6) == "RUX1.0", c.converted);
    if (!c.converted) {
      EXPECT_EQ(after, file);
    }
  }
}

TEST_F(SaveState, OlderSnapshotsThatCannotBeRead) {
  tstaterig rig(lypollprogram(), "/roms/poll.gb");
  std::vector<uint8_t> before = rig.states.saveimage();
  std::vector<uint8_t> other = oldsnapshot("/roms/other.gb");
  std::vector<uint8_t> cut = oldsnapshot("/roms/poll.gb");
  cut.resize(cut.size() - 100);
  struct tcase {
    const char* what;
    const std::vector<uint8_t>& file;
    int result;
    const char* text;
  } cases[] = {
      {"made with another ROM", other, stateneedsrom, "/roms/other.gb"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.path() + "/old.sn0";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
    std::string text = "unchanged";
    EXPECT_EQ(rig.states.loadstatefile(path, false, text, false), c.result);
    EXPECT_EQ(text, c.text);
  }
  std::string path = dir.path() + "/cut.sn0";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), cut.size());
  std::string text;
  EXPECT_THROW(rig.states.loadstatefile(path, false, text, false), std::runtime_error);
  EXPECT_TRUE(rig.states.saveimage() == before);
}

// The ROM name of a damaged older snapshot is whatever bytes stand there; a
// message shows it without moving the terminal's cursor or ringing its bell.
TEST(StateText, MessagesShowOnlyPrintableText) {
  struct tcase {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/roms/poll.gb", "/roms/poll.gb"},
      {"/roms/caf\xC3\xA9.gb", "/roms/caf\xC3\xA9.gb"},           // UTF-8 stays
      {std::string("\x1B[2J\x07" "a\0b", 8), "?[2J?a?b"},         // control characters
      {"\xC3(\xFF\x80\x80\x80\xE2\x82", "?(??????"},             // bytes that are not UTF-8
      {std::string(100, 'x'), std::string(80, 'x') + "..."},        // cut
      {std::string(80, 'x'), std::string(80, 'x')},                 // not cut
  };
  for (const tcase& c : cases) EXPECT_EQ(printablestatetext(c.text), c.shown);
}

// --- finding the ROM ------------------------------------------------------------------

TEST_F(SaveState, RomSearchTriesTheStatesFolderThenRomDir) {
  fs::create_directories(dir.path() + "/saved");
  fs::create_directories(dir.path() + "/roms");
  auto touch = [this](const std::string& name) { std::ofstream(dir.path() + "/" + name) << "x"; };
  touch("saved/both.zip");
  touch("saved/both.gbc");
  touch("roms/both.gb");
  touch("roms/moved.cgb");
  std::string romdir = dir.path() + "/roms";
  struct tcase {
    std::string name;
    std::string romdir;
    std::string found;
  } cases[] = {
      {dir.path() + "/saved/both.gb", romdir, dir.path() + "/saved/both.gbc"},
      {dir.path() + "/saved/moved.gb", romdir, romdir + "/moved.cgb"},
      {"moved.sgb", romdir, romdir + "/moved.cgb"},
      {dir.path() + "/saved/moved.gb", "", ""},
      {dir.path() + "/saved/gone.gb", romdir, ""},
  };
  for (const tcase& c : cases) EXPECT_EQ(findromforstate(c.name, c.romdir), c.found) << c.name;
}

TEST_F(SaveState, LoadingWithRomLoadsTheRomFirst) {
  activesettings.StateRomPath = true;
  std::vector<uint8_t> wanted = lypollprogram();
  tstaterig maker(wanted, dir.path() + "/saved/poll.gb");
  maker.runframes(4);
  std::string state = dir.path() + "/poll.sna";
  maker.states.savestatefile(state);

  tstaterig rig(haltprogram(), dir.path() + "/halt.gb");
  std::vector<std::string> tried;
  tromfinder finder;
  finder.loadrom = [&](const std::string& path) {
    tried.push_back(path);
    if (path != dir.path() + "/poll.gb") return false;
    std::string warnings;
    rig.machine.attachcart(cartfromimage(wanted, warnings));
    rig.machine.reset();
    rig.states.setrom(path);
    return true;
  };
  std::ofstream(dir.path() + "/poll.gb") << "x";
  finder.askrom = [&](const std::string&) { return dir.path() + "/poll.gb"; };
  loadstatewithrom(rig.states, state, false, finder);
  EXPECT_EQ(tried, (std::vector<std::string>{dir.path() + "/saved/poll.gb", dir.path() + "/poll.gb"}));
  EXPECT_EQ(rig.machine.cpu.PC, maker.machine.cpu.PC);
  EXPECT_EQ(rig.machine.draw->scx, maker.machine.draw->scx);
  EXPECT_EQ(std::memcmp(rig.machine.wram, maker.machine.wram, 8192), 0);

  finder.askrom = [](const std::string&) { return std::string(); };
  tried.clear();
  tstaterig lost(haltprogram(), dir.path() + "/halt.gb");
  finder.loadrom = [&](const std::string& path) {
    tried.push_back(path);
    return false;
  };
  try {
    loadstatewithrom(lost.states, state, true, finder);
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "failed to load the rom for savestate: " + dir.path() + "/saved/poll.gb");
  }
}

}  // namespace
