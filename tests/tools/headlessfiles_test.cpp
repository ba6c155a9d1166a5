// What rux-headless does with files it cannot write or must not touch, and
// with the signals that end a run early.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/headlessfixture.h"

namespace fs = std::filesystem;

namespace {

// True once the process has a handler for the signal (it is past loading
// the battery file and about to run).
bool catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// MBC1 + RAM + battery: enables the RAM, writes 0x5A to 0xA000, loops.
const std::vector<uint8_t> savingcode = {0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x3E, 0x5A, 0xEA, 0x00, 0xA0, 0x18, 0xFE};

TEST_F(theadlesstest, OutputsThatCannotBeWrittenGiveStatusFourAndTheirName)
{
    std::string rom = writefile("tune.gb", makerom({0x18, 0xFE}));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const char* link : {"fifo.png", "fifo.wav"})
        fs::create_symlink(dir / "fifo", dir / link);
    std::string missing = (dir / "no" / "such").string();
    std::string fifo = (dir / "fifo").string();
    struct tcase {
        std::string option;
        std::string path;
        std::string reason;
    };
    const tcase cases[] = {
        {"--save-state", missing + ".sna", "no such file or directory"},
        {"--screenshot", missing + ".png", "no such file or directory"},
        {"--screenshot", fifo + ".png", "not a regular file"},
        {"--wav", fifo + ".wav", "not a regular file"},
        {"--wav", missing + ".wav", "failed to open file"},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.option + " " + c.path);
        tranresult result = runheadless("--frames 2 " + c.option + " " + c.path + " " + rom);
        EXPECT_EQ(result.status, 4) << result.output;
        EXPECT_NE(result.output.find(c.path), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// A battery file that leads to a FIFO is refused at once (no run waits on
// it) and stays what it was; one of a size rux never writes is kept.
TEST_F(theadlesstest, BatteryFileThatIsNoFileOrOfAnotherSize)
{
    std::string rom = writefile("saves.gb", makerom(savingcode, 0x03, 0x02));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "saves.sav");
    tranresult refused = runheadless("--battery --frames 5 " + rom);
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.output.find("cannot read battery file " + (dir / "saves.sav").string() + ": not a regular file"),
              std::string::npos)
        << refused.output;
    EXPECT_TRUE(fs::is_symlink(dir / "saves.sav"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));

    fs::remove(dir / "saves.sav");
    writefile("saves.sav", std::vector<uint8_t>(1 << 20, 0x77));
    tranresult kept = runheadless("--battery --frames 5 " + rom);
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_NE(kept.output.find("the old file is kept as " + (dir / "saves.sav.bak").string()), std::string::npos)
        << kept.output;
    EXPECT_EQ(fs::file_size(dir / "saves.sav.bak"), 1u << 20);
    EXPECT_EQ(fs::file_size(dir / "saves.sav"), 8192u);
}

// timeout and Ctrl+C end a --battery run as its end would: the battery file
// is written, and the status still says which signal ended it.
TEST_F(theadlesstest, SignalsWriteTheBatteryFileFirst)
{
    std::string rom = writefile("saves.gb", makerom(savingcode, 0x03, 0x02));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        fs::remove(dir / "saves.sav");
        pid_t child = fork();
        if (child == 0) {
            freopen("/dev/null", "w", stderr);
            execl(RUX_HEADLESS, RUX_HEADLESS, "--battery", "--seconds", "100000", rom.c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(child, 0);
        for (int wait = 0; wait < 1000 && !catches(child, signal); wait++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(child, signal);
        int raw = 0;
        waitpid(child, &raw, 0);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << raw;
        ASSERT_TRUE(fs::exists(dir / "saves.sav"));
        std::ifstream save(dir / "saves.sav", std::ios::binary);
        EXPECT_EQ(save.get(), 0x5A);
    }
}

}  // namespace
