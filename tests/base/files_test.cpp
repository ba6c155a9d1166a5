#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  EXPECT_EQ(readerror(dir.path(), 100), "cannot read file");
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
