#pragma once
#include <string>

// The recent-ROM list kept in the settings: entry 0 is the newest, an empty
// entry is unused.
constexpr int recentcount = 10;

// Makes `path` the newest entry. Entries equal to it (ignoring case) leave
// the list first, so a ROM is listed once and the others keep their order;
// the oldest entry drops out when the list is full.
void addrecent(std::string (&recent)[recentcount], const std::string& path);
void clearrecent(std::string (&recent)[recentcount]);
