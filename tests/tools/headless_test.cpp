// Runs the rux-headless program itself on small ROMs built here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/md5.h"
#include "core/gb.h"
#include "frontend/savestate.h"
#include "tests/frontend/oldsnapshotfile.h"
#include "tests/tools/headlessfixture.h"

namespace fs = std::filesystem;

namespace {

// Loads the registers, then LD B,B; NOP; JR -3: where register-reporting
// tests end.
std::vector<uint8_t> setregisters(uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t h, uint8_t l)
{
    return {0x06, b, 0x0E, c, 0x16, d, 0x1E, e, 0x26, h, 0x2E, l, 0x40, 0x00, 0x18, 0xFD};
}

// Sends the text over the serial port with the internal clock, waiting for
// each byte, then loops.
std::vector<uint8_t> sendserial(const std::string& text)
{
    std::vector<uint8_t> code;
    for (char ch : text) {
        const uint8_t send[] = {0x3E, static_cast<uint8_t>(ch), 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02,
                                0xF0, 0x02, 0xCB, 0x7F, 0x20, 0xFA};
        code.insert(code.end(), std::begin(send), std::end(send));
    }
    code.insert(code.end(), {0x18, 0xFE});
    return code;
}

TEST_F(theadlesstest, UnloadableRomsEndWithTheLoadersMessage)
{
    struct tcase {
        const char* name;
        std::vector<uint8_t> bytes;
        bool create;
        std::string message;
    };
    const tcase cases[] = {
        {"missing.gb", {}, false, "Cannot open file"},
        {"empty.gb", {}, true, "Bad file size"},
        {"short.gb", std::vector<uint8_t>(335, 0x00), true, "Bad file size"},
        {"junk.zip", std::vector<uint8_t>(4096, 0xA5), true, "Could not unzip gameboy rom from archive"},
    };
    for (const tcase& c : cases) {
        std::string path = c.create ? writefile(c.name, c.bytes) : (dir / c.name).string();
        tranresult result = runheadless("--frames 1 " + path);
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.name << ": " << result.output;
    }
}

TEST_F(theadlesstest, VerdictsComeFromRegistersAndSerialText)
{
    struct tcase {
        const char* name;
        std::vector<uint8_t> code;
        int status;
        const char* printed;
    };
    const tcase cases[] = {
        {"fibonacci", setregisters(3, 5, 8, 13, 21, 34), 0, "PASS"},
        {"all42", setregisters(0x42, 0x42, 0x42, 0x42, 0x42, 0x42), 1, "FAIL"},
        {"othermarker", setregisters(1, 2, 3, 4, 5, 6), 1, "FAIL"},
        {"serialpassed", sendserial("Passed"), 0, "PASS"},
        {"serialfailed", sendserial("Failed #2"), 1, "FAIL"},
        {"silent", {0x18, 0xFE}, 3, "no verdict"},
    };
    for (const tcase& c : cases) {
        std::string path = writefile(std::string(c.name) + ".gb", makerom(c.code));
        tranresult result = runheadless("--verdict --model dmg --seconds 1 " + path);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.output;
        EXPECT_NE(result.output.find(c.printed), std::string::npos) << c.name << ": " << result.output;
    }
}

TEST_F(theadlesstest, SerialOptionEchoesTheBytesSent)
{
    std::string path = writefile("hello.gb", makerom(sendserial("hello")));
    tranresult result = runheadless("--serial --frames 30 " + path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "hello");
}

TEST_F(theadlesstest, BatteryFileOnlyWhenAsked)
{
    // MBC1 + RAM + battery with 8 KiB RAM: enable RAM and write one byte.
    const std::vector<uint8_t> code = {0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x3E, 0x5A, 0xEA, 0x00, 0xA0, 0x18, 0xFE};
    std::string path = writefile("saves.gb", makerom(code, 0x03, 0x02));

    EXPECT_EQ(runheadless("--frames 5 " + path).status, 0);
    EXPECT_FALSE(fs::exists(dir / "saves.sav"));

    EXPECT_EQ(runheadless("--battery --frames 5 " + path).status, 0);
    ASSERT_TRUE(fs::exists(dir / "saves.sav"));
    std::ifstream save(dir / "saves.sav", std::ios::binary);
    EXPECT_EQ(save.get(), 0x5A);
}

TEST_F(theadlesstest, BatteryFileLandsBesideARomNamedRelatively)
{
    const std::vector<uint8_t> code = {0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x3E, 0x5A, 0xEA, 0x00, 0xA0, 0x18, 0xFE};
    fs::create_directories(dir / "roms");
    writefile("roms/saves.gb", makerom(code, 0x03, 0x02));

    tranresult result = runheadless("--battery --frames 5 roms/saves.gb", dir.string());

    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(dir / "roms" / "saves.sav"));
}

TEST_F(theadlesstest, BatteryFileThatCannotBeWrittenIsReported)
{
    const std::vector<uint8_t> code = {0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x3E, 0x5A, 0xEA, 0x00, 0xA0, 0x18, 0xFE};
    std::string path = writefile("saves.gb", makerom(code, 0x03, 0x02));
    fs::create_directories(dir / "saves.sav");  // a folder cannot be replaced by the file

    tranresult result = runheadless("--battery --frames 5 " + path);

    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.output.find("battery file " + (dir / "saves.sav").string()), std::string::npos)
        << result.output;
}

TEST_F(theadlesstest, RecordingWritesOnlyTheFilesItsOptionsName)
{
    writefile("tune.gb", makerom({0x18, 0xFE}));
    fs::create_directories(dir / "out");

    EXPECT_EQ(runheadless("--set Outchan=1 --frames 10 tune.gb", dir.string()).status, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "only the ROM and out/";

    EXPECT_EQ(runheadless("--set Outchan=1 --wav out/take.wav --frames 10 tune.gb", dir.string()).status, 0);
    for (const char* name : {"take.wav", "take.1.wav", "take.2.wav", "take.3.wav", "take.4.wav"})
        EXPECT_TRUE(fs::exists(dir / "out" / name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 5);
}

TEST_F(theadlesstest, RecordingThatCannotBeWrittenIsReported)
{
    std::string rom = writefile("tune.gb", makerom({0x18, 0xFE}));
    tranresult result = runheadless("--wav /dev/full --frames 30 " + rom);
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.output.find("/dev/full for write: not a regular file"), std::string::npos) << result.output;
}

TEST_F(theadlesstest, BadArgumentsAreRefused)
{
    std::string rom = writefile("ok.gb", makerom({0x18, 0xFE}));
    const std::string cases[] = {
        "",
        "--frames 0 " + rom,
        "--seconds abc " + rom,
        "--seconds inf " + rom,
        "--seconds nan " + rom,
        "--seconds 1e300 " + rom,
        "--seconds 0.0000001 " + rom,
        "--frames 2 --seconds 1 " + rom,
        "--model gba " + rom,
        "--set Speed " + rom,
        "--set NoSuchKey=1 " + rom,
        "--tilt 1 " + rom,
        "--seed soon " + rom,
        "--bogus " + rom,
        rom + " " + rom,
    };
    for (const std::string& arguments : cases) {
        tranresult result = runheadless(arguments);
        EXPECT_EQ(result.status, 2) << arguments << ": " << result.output;
        EXPECT_NE(result.output.find("usage:"), std::string::npos) << arguments;
    }
    EXPECT_EQ(runheadless("--help").status, 0);
    EXPECT_EQ(runheadless("--version").status, 0);
}

// The program passes only once 0xC000 holds 0x5A (a RAM code) and the ROM
// byte at 0x0300 reads 0x77 instead of 0x00 (a ROM patch).
TEST_F(theadlesstest, CheatCodesApplyForTheRun)
{
    std::vector<uint8_t> code = {0xAF, 0xEA, 0x00, 0xC0,  // XOR A; LD (C000),A
                                 0xFA, 0x00, 0xC0, 0xFE, 0x5A, 0x20, 0xF9,  // wait: LD A,(C000); CP 5A; JR NZ wait
                                 0xFA, 0x00, 0x03, 0xFE, 0x77, 0x20, 0xF2};  // LD A,(0300); CP 77; JR NZ wait
    std::vector<uint8_t> pass = setregisters(3, 5, 8, 13, 21, 34);
    code.insert(code.end(), pass.begin(), pass.end());
    std::string rom = writefile("cheat.gb", makerom(code));
    struct tcase {
        const char* cheats;
        int status;
    };
    const tcase cases[] = {
        {"", 3},
        {"--cheat 015A00C0", 3},
        {"--cheat 015a00c0 --cheat 773-00F", 0},
        {"--cheat 01-5A-00-C0 --cheat 773-00F-E6A", 0},  // compare byte 0x00 matches
        {"--cheat 015A00C0 --cheat 773-00F-A2E", 3},     // compare byte 0x11 does not
    };
    for (const tcase& c : cases) {
        tranresult result = runheadless(std::string("--verdict --model dmg --frames 30 ") + c.cheats + " " + rom);
        EXPECT_EQ(result.status, c.status) << c.cheats << ": " << result.output;
    }
    const std::pair<const char*, const char*> invalid[] = {
        {"--cheat 12345", "not 5"},
        {"--cheat 01FG12C0", "\"G\" is not a hexadecimal digit"},
        {"--cheat", "needs a value"},
    };
    for (const auto& [arguments, reason] : invalid) {
        tranresult result = runheadless(rom + " " + arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_NE(result.output.find(reason), std::string::npos) << arguments << ": " << result.output;
    }
}

// A recording holds the sound of the emulated time at the chosen rate,
// whether the program keeps the CPU running or spends most of its time in
// interrupt dispatch. The file may hold up to a few pages more or less:
// the silence a device queue starts with and the page still filling.
TEST_F(theadlesstest, RecordingLastsTheEmulatedTime)
{
    auto spinning = makerom({0x18, 0xFE});
    // TMA 0xFF and TAC 5: TIMA overflows every 8 units; IE timer, EI; the
    // handler only returns.
    auto interrupts = makerom({0x3E, 0xFF, 0xE0, 0x06, 0x3E, 0x05, 0xE0, 0x07, 0x3E, 0x04, 0xE0, 0xFF, 0xFB, 0x18, 0xFE});
    interrupts[0x50] = 0xD9;
    const int frames = 600;
    for (int rate : {44100, 48000}) {
        for (const auto& [name, image] : {std::pair{"spinning", spinning}, std::pair{"interrupts", interrupts}}) {
            std::string rom = writefile(std::string(name) + ".gb", image);
            std::string wav = (dir / "out.wav").string();
            auto recorded = [&](int n) {
                tranresult result = runheadless("--frames " + std::to_string(n) + " --set Samplerate=" +
                                                std::to_string(rate) + " --wav " + wav + " " + rom);
                EXPECT_EQ(result.status, 0) << result.output;
                return double(fs::file_size(wav) - 46) / 4;
            };
            double once = recorded(frames), twice = recorded(2 * frames);
            double emulated = double(frames) * 35112 * rate / 2097152;
            double page = rate / 50.0;
            EXPECT_GE(once, emulated - page) << name << " at " << rate;
            EXPECT_LE(once, emulated + 5 * page) << name << " at " << rate;
            // The first frame after reset is a short one; every frame after
            // it, and the end of the run, reach the file in full.
            EXPECT_NEAR(twice - once, emulated, 2) << name << " at " << rate;
        }
    }
}

// The ROM suite's judge: a known failure must fail the usual way; a crash
// or a sanitizer's report (exit status 86 in a checked build) is an error.
TEST_F(theadlesstest, RomRunnerJudgesExitStatus)
{
    struct tcase {
        const char* expect;
        int status;  // what the runner under test exits with
        int judged;
        const char* rom = "rom.gb";  // below RUX_TESTROMS
    };
    const tcase cases[] = {
        {"pass", 0, 0},         {"pass", 1, 1},         {"pass", 86, 1},
        {"knownfailure", 1, 0}, {"knownfailure", 3, 0}, {"knownfailure", 0, 1},
        {"knownfailure", 86, 1}, {"knownfailure", 134, 1},
        {"pass", 0, 77, "missing.gb"},  // a ROM that is not there skips its test
    };
    // The runner copies the ROM before it runs it, so there must be one.
    writefile("rom.gb", makerom({0x18, 0xFE}));
    for (const tcase& c : cases) {
        fs::path fake = dir / "fake-headless";
        std::ofstream(fake) << "#!/bin/sh\nexit " << c.status << "\n";
        fs::permissions(fake, fs::perms::owner_all);
        std::string command = "RUX_TESTROMS=" + dir.string() + " " + RUX_SOURCE_DIR + "/tests/roms/runrom.sh " +
                              c.expect + " " + fake.string() + " " + c.rom + " dmg 1 verdict >/dev/null";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.judged) << c.expect << " " << c.status;
    }
}

// A DMG program on GBC hardware gets the colours the GBC gives it: an
// empty background shows colour 0, white, not black; with BGP mapping it
// to shade 1, the light green of the default compatibility palette.
TEST_F(theadlesstest, DmgProgramOnGbcHardwareIsInColour)
{
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        uint8_t blue, green, red;  // 5-bit channels widened as (v << 3) | (v >> 2)
    } cases[] = {
        {"shade 0", {0x18, 0xFE}, 0xFF, 0xFF, 0xFF},
        {"shade 1", {0x3E, 0x01, 0xE0, 0x47, 0x18, 0xFE}, 0x31, 0xFF, 0x7B},  // 0x1BEF
    };
    for (const auto& c : cases) {
        std::string rom = writefile("dmg.gb", makerom(c.code));
        std::string shot = (dir / "shot.bmp").string();
        tranresult result = runheadless("--model cgb --set LCDcolors=0 --frames 5 --screenshot " + shot + " " + rom);
        ASSERT_EQ(result.status, 0) << result.output;
        std::ifstream in(shot, std::ios::binary);
        std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bmp.size(), 54u) << c.name;
        uint32_t offset = bmp[10] | bmp[11] << 8 | bmp[12] << 16 | uint32_t(bmp[13]) << 24;
        size_t middle = offset + (72 * 160 + 80) * (bmp[28] / 8);
        ASSERT_LT(middle + 2, bmp.size()) << c.name;
        EXPECT_EQ(bmp[middle], c.blue) << c.name;
        EXPECT_EQ(bmp[middle + 1], c.green) << c.name;
        EXPECT_EQ(bmp[middle + 2], c.red) << c.name;
    }
}

TEST_F(theadlesstest, BenchReportsSpeed)
{
    std::string rom = writefile("bench.gb", makerom({0x18, 0xFE}));
    tranresult result = runheadless("--bench --frames 60 " + rom);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("times real time"), std::string::npos) << result.output;
}

std::vector<uint8_t> readbytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(theadlesstest, RunsRepeatUnlessAnotherSeedIsAskedFor)
{
    // Work RAM holds power-on noise, and the state holds work RAM.
    std::string rom = writefile("noise.gb", makerom({0x18, 0xFE}));
    auto statewith = [&](const std::string& seed, const std::string& name) {
        std::string state = (dir / name).string();
        EXPECT_EQ(runheadless(seed + " --frames 3 --save-state " + state + " " + rom).status, 0);
        return readbytes(state);
    };
    std::vector<uint8_t> first = statewith("", "a.sna");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(statewith("", "b.sna"), first);
    EXPECT_EQ(statewith("--seed 1", "c.sna"), first);
    EXPECT_NE(statewith("--seed 2", "d.sna"), first);
    EXPECT_NE(statewith("--seed clock", "e.sna"), first);
}

TEST_F(theadlesstest, LoadedStateContinuesTheRun)
{
    // Counts in work RAM and scrolls, so every frame leaves its mark.
    std::string rom = writefile("count.gb", makerom({0x21, 0x00, 0xC0, 0x34, 0xF0, 0x42, 0x3C, 0xE0, 0x42, 0x18, 0xF5}));
    std::string whole = (dir / "whole.sna").string(), half = (dir / "half.sna").string(),
                resumed = (dir / "resumed.sna").string();
    ASSERT_EQ(runheadless("--frames 40 --save-state " + whole + " " + rom).status, 0);
    ASSERT_EQ(runheadless("--frames 15 --save-state " + half + " " + rom).status, 0);
    ASSERT_EQ(runheadless("--frames 25 --load-state " + half + " --save-state " + resumed + " " + rom).status, 0);
    EXPECT_EQ(readbytes(resumed), readbytes(whole));
}

std::string digest(const std::string& path)
{
    std::vector<uint8_t> bytes = readbytes(path);
    return md5hex(md5digest(bytes.data(), bytes.size()));
}

TEST_F(theadlesstest, BadStatesEndWithTheirMessage)
{
    std::string rom = writefile("one.gb", makerom({0x18, 0xFE}));
    std::string other = writefile("two.gb", makerom({0x00, 0x18, 0xFD}));
    std::string good = (dir / "good.sna").string();
    ASSERT_EQ(runheadless("--frames 1 --save-state " + good + " " + rom).status, 0);
    std::vector<uint8_t> bytes = readbytes(good);
    struct tcase {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--load-state " + (dir / "missing.sna").string() + " " + rom, "could not open state file"},
        {"--load-state " + writefile("cut.sna", {bytes.begin(), bytes.begin() + 20}) + " " + rom,
         "reached end of file"},
        {"--load-state " + good + " " + other, "good.sna: hash of loaded rom (" + digest(other) +
                                                   ") differs from expected hash (" + digest(rom) + ")"},
    };
    for (const tcase& c : cases) {
        tranresult result = runheadless("--frames 1 " + c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}

// An older-format state given to --load-state is only read (the setting that
// converts such states is on by default); a damaged one says so in printable
// text; a state saved from a ROM named relatively names it absolutely.
TEST_F(theadlesstest, StatesAreReadAsGivenAndNameTheirRomAbsolutely)
{
    writefile("count.gb", makerom({0x21, 0x00, 0xC0, 0x34, 0x18, 0xFC}));
    std::string old = writefile("old.sna", oldsnapshot((dir / "count.gb").string()));
    tranresult loaded = runheadless("--frames 2 --load-state old.sna --save-state new.sna count.gb", dir.string());
    ASSERT_EQ(loaded.status, 0) << loaded.output;
    EXPECT_EQ(readbytes(old), oldsnapshot((dir / "count.gb").string())) << "rewritten";

    std::vector<uint8_t> saved = readbytes((dir / "new.sna").string());
    std::string romfile;
    for (const tloadstate& chunk : splitchunks(saved.data(), saved.size()))
        if (chunk.name == "romfile")
            romfile.assign(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.size));
    EXPECT_EQ(romfile, (dir / "count.gb").string());

    std::vector<uint8_t> damaged = oldsnapshot("\x1B[2J\x07\x01garbage");
    writefile("damaged.sna", damaged);
    tranresult refused = runheadless("--frames 1 --load-state damaged.sna count.gb", dir.string());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("this state was made with another rom: ?[2J??garbage\n"), std::string::npos)
        << refused.output;
    EXPECT_EQ(readbytes((dir / "damaged.sna").string()), damaged);
}

}  // namespace
