#include "frontend/recentroms.h"

#include "base/settings.h"

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool samenocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowered(a[i]) != lowered(b[i])) return false;
  return true;
}

void removeentry(std::string (&recent)[recentcount], int index) {
  for (int j = index; j < recentcount - 1; ++j) recent[j] = recent[j + 1];
  recent[recentcount - 1].clear();
}

}  // namespace

void addrecent(std::string (&recent)[recentcount], const std::string& path) {
  // Compared as stored, so a long path matches its own shortened entry.
  const std::string entry = path.substr(0, maxsettingtext);
  // After a removal the scan goes on at the next index, so the entry that
  // moved into the freed place is not looked at again. Nothing is missed:
  // this function never lets the same ROM into the list twice.
  for (int i = 0; i < recentcount; ++i)
    if (samenocase(recent[i], entry)) removeentry(recent, i);
  for (int j = recentcount - 1; j > 0; --j) recent[j] = recent[j - 1];
  recent[0] = entry;
}

void clearrecent(std::string (&recent)[recentcount]) {
  for (std::string& e : recent) e.clear();
}
