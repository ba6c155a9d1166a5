// Runs the rux-headless program itself on small ROMs built here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/gb.h"

namespace fs = std::filesystem;

namespace {

struct tranresult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

tranresult runheadless(const std::string& arguments)
{
    tranresult result;
    std::string command = std::string(RUX_HEADLESS) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> buffer{};
    while (size_t got = fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), got);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// A 32 KiB image that a console accepts, with `code` at 0x0150.
std::vector<uint8_t> makerom(const std::vector<uint8_t>& code, uint8_t type = 0x00, uint8_t ramcode = 0x00)
{
    std::vector<uint8_t> rom(32768, 0x00);
    const uint8_t jump[] = {0x00, 0xC3, 0x50, 0x01};
    std::copy(std::begin(jump), std::end(jump), rom.begin() + 0x100);
    std::copy(gbheaderlogo(), gbheaderlogo() + 48, rom.begin() + 0x104);
    rom[0x147] = type;
    rom[0x149] = ramcode;
    uint8_t sum = 0;
    for (int a = 0x134; a < 0x14D; a++)
        sum = static_cast<uint8_t>(sum - rom[a] - 1);
    rom[0x14D] = sum;
    std::copy(code.begin(), code.end(), rom.begin() + 0x150);
    return rom;
}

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

class theadlesstest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("rux-headless-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string writefile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        fs::path path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path dir;
};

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

TEST_F(theadlesstest, BadArgumentsAreRefused)
{
    std::string rom = writefile("ok.gb", makerom({0x18, 0xFE}));
    const std::string cases[] = {
        "",
        "--frames 0 " + rom,
        "--seconds abc " + rom,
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
        {"--load-state " + good + " " + other, "made with another rom: " + (dir / "one.gb").string()},
    };
    for (const tcase& c : cases) {
        tranresult result = runheadless("--frames 1 " + c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}

}  // namespace
