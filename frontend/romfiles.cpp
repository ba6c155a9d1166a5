/*
 * Builds the open-dialog filters and sorts file names into picture, state or ROM by their last
 * four characters in lower case. Only '/' splits folders here.
 */
#include "frontend/romfiles.h"

const char* const statefilter =
    "save states|*.sna;*.sn0;*.sn1;*.sn2;*.sn3;*.sn4;*.sn5;*.sn6;*.sn7;*.sn8;*.sn9|All files|*";

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The last four characters, lower case; shorter names give what they have.
std::string lastfour(const std::string& name) {
  std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : name;
  for (char& c : tail) c = lowered(c);
  return tail;
}

}  // namespace

std::string romfilter() {
  static const char* const extensions[] = {".GB", ".GBC", ".GMB", ".SGB", ".CGB", ".ZIP", ".GZ"};
  std::string patterns;
  for (const char* ext : extensions) patterns += std::string("*") + ext + ";";
  // Drops the ';' left after the last pattern.
  patterns.pop_back();
  return "GB roms and zip files|" + patterns + "|All files|*";
}

// Matches ".sna" and ".sn0" to ".sn9", but any fourth character passes, e.g. "x.SNQ".
bool isstatefile(const std::string& path) { return lastfour(path).rfind(".sn", 0) == 0; }

tdropkind droppedkind(const std::string& name) {
  if (lastfour(name) == ".bmp") return tdropkind::picture;
  if (isstatefile(name)) return tdropkind::state;
  return tdropkind::rom;
}

std::string folderpart(const std::string& path) {
  // A path that uses only '\\' has no folder here.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
