/*
 * Makes a uniquely named folder under the system temporary folder and deletes it, with everything
 * in it, when the object goes away. writetext and readtext move a whole file's bytes with no
 * newline translation.
 */
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under the system's temporary folder, removed afterwards.
class tempfolder {
 public:
  tempfolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ruxtest-XXXXXX").string();
    // mkdtemp fills in the six X characters in place; if it fails, path_ stays empty.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~tempfolder() {
    std::error_code ec;
    // Owner rights are added back first so that a folder a test made read-only can still be
    // removed. Errors from both steps are swallowed through ec.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  tempfolder(const tempfolder&) = delete;
  tempfolder& operator=(const tempfolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writetext(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readtext(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
