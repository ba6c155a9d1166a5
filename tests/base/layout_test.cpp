// The folders are floors and includes run down only. This reads every source
// file and checks each include against the floor of the folder it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lower numbers are nearer the ground. Folders on one floor may use each other.
const std::map<std::string, int> floors = {
    {"base", 0},     {"core", 1},     {"cart", 1},   {"video", 1},
    {"sound", 1},    {"debugger", 1}, {"cheats", 1}, {"link", 1},
    {"frontend", 2}, {"platform", 3}, {"app", 4},    {"tools", 4},
};

// Only the window-system floors may see Qt or SDL.
const int firstwindowfloor = 3;

std::string topfolder(const std::string& path) {
  return path.substr(0, path.find('/'));
}

std::vector<std::string> layoutfaults() {
  const fs::path root = RUX_SOURCE_DIR;
  const std::regex ours(R"(^\s*#\s*include\s*"([^"]+)\")");
  const std::regex system(R"(^\s*#\s*include\s*<(Q[A-Za-z]*|SDL[^>]*)[/>.])");
  std::vector<std::string> faults;
  for (const auto& [folder, floor] : floors) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        if (std::regex_search(line, match, ours)) {
          const std::string included = match[1];
          const auto target = floors.find(topfolder(included));
          if (included.find('/') == std::string::npos || target == floors.end()) continue;
          if (target->second > floor)
            faults.push_back(where + "includes \"" + included + "\" from a floor above");
        } else if (floor < firstwindowfloor && std::regex_search(line, match, system)) {
          faults.push_back(where + "includes the window-system header <" + match[1].str() + ">");
        }
      }
    }
  }
  return faults;
}

TEST(Layout, IncludesRunDownOnly) {
  for (const std::string& fault : layoutfaults()) ADD_FAILURE() << fault;
}

TEST(Layout, EverySourceFolderHasAFloor) {
  const fs::path root = RUX_SOURCE_DIR;
  const std::vector<std::string> outside = {"tests", "bench", "scripts", "data", "build", ".git", ".ci"};
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
    if (std::find(outside.begin(), outside.end(), name) != outside.end()) continue;
    EXPECT_TRUE(floors.contains(name)) << "folder " << name << " has no floor in the layout";
  }
}

// The Qt floor is big enough to need rooms; a file dropped beside them would
// start the one large room again.
TEST(Layout, QtFilesSitInRooms) {
  const fs::path qt = fs::path(RUX_SOURCE_DIR) / "platform" / "qt";
  const std::vector<std::string> rooms = {"mainwindow", "debugger", "dialogs", "picture"};
  if (!fs::exists(qt)) return;
  for (const auto& entry : fs::directory_iterator(qt)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory())
      EXPECT_TRUE(std::find(rooms.begin(), rooms.end(), name) != rooms.end())
          << "platform/qt/" << name << " is not one of the known rooms";
    else
      ADD_FAILURE() << "platform/qt/" << name << " lies outside the rooms";
  }
}

}  // namespace
