#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "tests/base/tempfolder.h"

namespace fs = std::filesystem;

namespace {

std::string readerror(const std::string& path, size_t maxbytes) {
  try {
    readfile(path, maxbytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(ReadFile, WholeFileUpToTheLimit) {
  tempfolder dir;
  writetext(dir.file("a.bin"), std::string("ab\0c", 4));
  EXPECT_EQ(readfile(dir.file("a.bin"), 4), (std::vector<uint8_t>{'a', 'b', 0, 'c'}));
  EXPECT_EQ(readerror(dir.file("a.bin"), 3), "file too large");
  EXPECT_EQ(readerror(dir.file("missing.bin"), 100), "cannot open file");
  EXPECT_EQ(readerror(dir.path(), 100), "not a regular file");
  writetext(dir.file("empty.bin"), "");
  EXPECT_TRUE(readfile(dir.file("empty.bin"), 0).empty());
}

TEST(FileExists, OnlyFilesCount) {
  tempfolder dir;
  writetext(dir.file("f"), "x");
  EXPECT_TRUE(fileexists(dir.file("f")));
  EXPECT_FALSE(fileexists(dir.path()));
  EXPECT_FALSE(fileexists(dir.file("missing")));
}

TEST(WriteFileAtomic, ReplacesTheFileAndLeavesNothingElse) {
  tempfolder dir;
  std::string path = dir.file("save.sav");
  ASSERT_TRUE(writefileatomic(path, std::string_view("first")));
  chmod(path.c_str(), 0600);
  const std::vector<uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(writefileatomic(path, bytes));
  EXPECT_EQ(readfile(path, 100), bytes);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileAtomic, WritesThroughASymbolicLink) {
  tempfolder dir;
  fs::create_directory(dir.file("real"));
  writetext(dir.file("real/rux.ini"), "old");
  fs::create_symlink("real/rux.ini", dir.file("rux.ini"));
  ASSERT_TRUE(writefileatomic(dir.file("rux.ini"), std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(dir.file("rux.ini")));
  EXPECT_EQ(readtext(dir.file("real/rux.ini")), "new");
}

TEST(WriteFileAtomic, FailsWhereNoFileCanBeMade) {
  tempfolder dir;
  writetext(dir.file("plain"), "x");
  EXPECT_FALSE(writefileatomic(dir.file("plain/inside"), std::string_view("y")));
  EXPECT_FALSE(writefileatomic(dir.file("nofolder/f"), std::string_view("y")));
  EXPECT_FALSE(writefileatomic("", std::string_view("y")));
  EXPECT_EQ(readtext(dir.file("plain")), "x");
}

// What is not a regular file is refused for reading and writing alike, and
// nothing waits on a FIFO that nobody opens at the other end. A link to a
// regular file is followed both ways.
TEST(SpecialFiles, RefusedWithoutBlocking) {
  tempfolder dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.file("fifo"), dir.file("tofifo.sav"));
  fs::create_symlink("/dev/null", dir.file("todevice.sav"));
  fs::create_directory(dir.file("folder"));
  fs::create_symlink(dir.file("folder"), dir.file("tofolder.sav"));
  for (const char* name : {"fifo", "tofifo.sav", "todevice.sav", "tofolder.sav"}) {
    SCOPED_TRACE(name);
    std::string path = dir.file(name);
    EXPECT_EQ(readerror(path, 100), "not a regular file");
    EXPECT_THROW(readfilehead(path, 100), std::runtime_error);
    EXPECT_EQ(replacefile(path, std::string_view("new")), "not a regular file");
    EXPECT_THROW(close(openregularfile(path, true)), std::runtime_error);
  }
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
  EXPECT_TRUE(fs::is_symlink(dir.file("todevice.sav")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  writetext(dir.file("real.sav"), "old");
  fs::create_symlink("real.sav", dir.file("link.sav"));
  EXPECT_EQ(readfile(dir.file("link.sav"), 10), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(replacefile(dir.file("link.sav"), std::string_view("new")), "");
  EXPECT_TRUE(fs::is_symlink(dir.file("link.sav")));
  EXPECT_EQ(readtext(dir.file("real.sav")), "new");
  EXPECT_EQ(readfilehead(dir.file("missing.sav"), 10), std::nullopt);

  // A link to a file not made yet: no file to read, and the first write
  // makes the file it points to.
  fs::create_symlink("elsewhere.sav", dir.file("dangling.sav"));
  EXPECT_EQ(readfilehead(dir.file("dangling.sav"), 10), std::nullopt);
  EXPECT_EQ(replacefile(dir.file("dangling.sav"), std::string_view("made")), "");
  EXPECT_EQ(readtext(dir.file("elsewhere.sav")), "made");
}

// A full disk, simulated in the writing layer: the old file stays, no
// temporary is left, and the reason is given.
TEST(WriteFileAtomic, FullDiskKeepsTheOldFile) {
  tempfolder dir;
  std::string path = dir.file("game.sav");
  writetext(path, "old contents");
  for (size_t space : {size_t(0), size_t(3)}) {
    simulatediskspace(space);
    std::string reason = replacefile(path, std::string(100, 'x'));
    simulatediskspace(std::nullopt);
    EXPECT_EQ(reason, "no space left on device");
    EXPECT_EQ(readtext(path), "old contents");
  }
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// The same on a real small file system (needs root to mount one).
TEST(WriteFileAtomic, FullTmpfsKeepsTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  tempfolder dir;
  if (mount("rux", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  std::string path = dir.file("game.gb");
  writetext(path, std::string(20000, 'o'));
  std::string reason = replacefile(path, std::string(200000, 'n'));
  EXPECT_EQ(reason, "no space left on device");
  EXPECT_EQ(readtext(path), std::string(20000, 'o'));
  umount(dir.path().c_str());
}

// A writer killed mid-write leaves NAME.tmpPID-N: the next save of the same
// file removes it, unless its writer still runs or the name is another's.
TEST(WriteFileAtomic, RemovesStaleTemporariesOfItsName) {
  tempfolder dir;
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  std::string dead = std::to_string(child);
  std::string alive = std::to_string(getppid());
  const std::string stale = "game.sna.tmp" + dead + "-0";
  const std::vector<std::string> kept = {"game.sna.tmp" + alive + "-3", "other.sna.tmp" + dead + "-0",
                                         "game.sna.tmp" + dead + "-x", "game.sna.tmp" + dead};
  writetext(dir.file(stale), "half");
  for (const std::string& name : kept) writetext(dir.file(name), "keep");
  ASSERT_TRUE(writefileatomic(dir.file("game.sna"), std::string_view("state")));
  EXPECT_FALSE(fs::exists(dir.file(stale)));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
}

// Sets an environment variable for one test and restores it afterwards.
class scopedenv {
 public:
  scopedenv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~scopedenv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ConfigFolder, ProgramFolderWhenWritable) {
  tempfolder dir;
  EXPECT_EQ(configfolderfor(dir.path()), dir.path());
}

// Installed (in /usr/bin, ~/.local/bin, any "bin"), the program keeps its
// files in the user's config folder even where it could write beside itself.
TEST(ConfigFolder, AnInstalledProgramUsesTheUserConfigFolder) {
  tempfolder dir;
  fs::create_directories(dir.file("local/bin"));
  scopedenv xdg("XDG_CONFIG_HOME", dir.file("xdg").c_str());
  EXPECT_EQ(configfolderfor(dir.file("local/bin")), dir.file("xdg/rux"));
  fs::create_directories(dir.file("local/binaries"));
  EXPECT_EQ(configfolderfor(dir.file("local/binaries")), dir.file("local/binaries"));
}

TEST(ConfigFolder, FallsBackToTheUserConfigFolder) {
  tempfolder dir;
  std::string unwritable = dir.file("no/such/folder");
  {
    scopedenv xdg("XDG_CONFIG_HOME", dir.file("xdg").c_str());
    EXPECT_EQ(configfolderfor(unwritable), dir.file("xdg/rux"));
    EXPECT_TRUE(fs::is_directory(dir.file("xdg/rux")));
  }
  scopedenv home("HOME", dir.file("home").c_str());
  for (const char* xdg : {"relative/path", "", static_cast<const char*>(nullptr)}) {
    scopedenv env("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(configfolderfor(unwritable), dir.file("home/.config/rux")) << (xdg ? xdg : "unset");
  }
}

}  // namespace
