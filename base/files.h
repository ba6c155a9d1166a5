#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// File and path helpers. Paths are UTF-8 strings with "/" separators.

// The running executable (from /proc/self/exe); empty if that is unknown.
std::string programpath();
// The folder holding the executable (the current folder if that is unknown).
std::string programfolder();
// Where rux.ini, "scrnshot" and relative paths live: the executable's folder
// when we may write there and it is not an installed program's (a folder
// named "bin", such as /usr/bin or ~/.local/bin), otherwise
// $XDG_CONFIG_HOME/rux (~/.config/rux), created on first use. Computed once
// per run.
std::string configfolder();
// The choice configfolder() makes, for a given executable folder; reads the
// environment each time and creates the fallback folder. Used by tests.
std::string configfolderfor(const std::string& exefolder);
// Relative paths are taken from configfolder(); absolute ones are returned
// unchanged.
std::string absolutepath(const std::string& path);
// A path the user named (on the command line, in a dialog, in the recent
// list), made absolute against the current folder as a shell would take it;
// absolute ones are returned unchanged. Files derived from a ROM's path
// (battery, states, cheats) then land beside the ROM wherever the program
// runs from.
std::string openedpath(const std::string& path);
// True for an existing entry that is not a folder (symbolic links followed).
bool fileexists(const std::string& path);
// The whole file. Throws std::runtime_error ("cannot open file",
// "cannot read file", "file too large") when it cannot be read or holds more
// than maxbytes bytes.
std::vector<uint8_t> readfile(const std::string& path, size_t maxbytes);
// Replaces the file with the bytes: they go to a temporary file in the same
// folder, which is flushed to disk and renamed over the old one, so the file
// is either the old or the new one even after a crash. False on failure, the
// old file then being untouched.
bool writefileatomic(const std::string& path, std::span<const uint8_t> bytes);
bool writefileatomic(const std::string& path, std::string_view text);
