#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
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
// Files are read and written only when they are regular files (symbolic
// links followed): a FIFO, device, socket or folder behind the name is
// refused with this text, and no open ever blocks waiting for a peer.
inline constexpr const char* notregulartext = "not a regular file";
// The whole file. Throws std::runtime_error ("cannot open file",
// "cannot read file", "file too large", notregulartext) when it cannot be
// read or holds more than maxbytes bytes.
std::vector<uint8_t> readfile(const std::string& path, size_t maxbytes);
// At most maxbytes from the start of the file (a longer file is no error);
// none when there is no such file. Throws as readfile does otherwise.
std::optional<std::vector<uint8_t>> readfilehead(const std::string& path, size_t maxbytes);
// A descriptor open for reading, or for writing when `forwriting` (the file
// is created and emptied); throws as readfile does. The caller closes it.
int openregularfile(const std::string& path, bool forwriting);
// Replaces the file with the bytes: they go to a temporary file in the same
// folder, which is flushed to disk and renamed over the old one, so the file
// is either the old or the new one even after a crash. False on failure, the
// old file then being untouched. A link to a regular file replaces the file
// it points to; anything else that is not a regular file is refused. After a
// success, temporaries of the same name left by a writer that was killed
// meanwhile are removed.
bool writefileatomic(const std::string& path, std::span<const uint8_t> bytes);
bool writefileatomic(const std::string& path, std::string_view text);
// The same, giving the reason for a failure (empty on success): a short
// lower-case text such as "no space left on device" or notregulartext.
std::string replacefile(const std::string& path, std::span<const uint8_t> bytes);
std::string replacefile(const std::string& path, std::string_view text);
// The same, throwing std::runtime_error("cannot write PATH: REASON").
void replacefileorthrow(const std::string& path, std::string_view text);

// For tests: with a value, writes of the file layer fail once that many
// bytes have been written in all, as on a full disk; nullopt ends it.
void simulatediskspace(std::optional<size_t> bytes);
