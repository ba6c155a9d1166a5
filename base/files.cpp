#include "base/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

std::string programpath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string programfolder() {
  std::string exe = programpath();
  if (!exe.empty()) return fs::path(exe).parent_path().string();
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

namespace {

std::string homefolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  // No HOME (started by a service manager, say): ask the user database.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// $XDG_CONFIG_HOME counts only when absolute, as the XDG rules say.
fs::path userconfigbase() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = homefolder();
  if (home.empty()) return {};
  return fs::path(home) / ".config";
}

bool writablefolder(const std::string& folder) {
  return !folder.empty() && access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string configfolderfor(const std::string& exefolder) {
  // An installed program shares its folder with every other program.
  bool installed = fs::path(exefolder).filename() == "bin";
  if (!installed && writablefolder(exefolder)) return exefolder;
  fs::path base = userconfigbase();
  // Nowhere to write at all: reading from the program's folder still works.
  if (base.empty()) return exefolder;
  fs::path folder = base / "rux";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder.string();
}

std::string configfolder() {
  static const std::string folder = configfolderfor(programfolder());
  return folder;
}

std::string absolutepath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return (fs::path(configfolder()) / path).string();
}

std::string openedpath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

bool fileexists(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

namespace {

// Closes the descriptor on every way out.
struct fdguard {
  int fd;
  ~fdguard() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

namespace {

[[noreturn]] void notregular() { throw std::runtime_error(notregulartext); }

// The errno text as the rest of the program words its errors.
std::string reasontext(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

int openregularfile(const std::string& path, bool forwriting) {
  // Looked at before opening, since opening a device may act on it; and
  // again on the descriptor, in case the name changed meanwhile.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) notregular();
  int flags = O_CLOEXEC | O_NONBLOCK | (forwriting ? O_WRONLY | O_CREAT : O_RDONLY);
  fdguard f{open(path.c_str(), flags, 0666)};
  // A FIFO without a reader answers a non-blocking open for writing so.
  if (f.fd < 0 && errno == ENXIO) notregular();
  if (f.fd < 0) throw std::runtime_error("cannot open file");
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) notregular();
  // Regular files never block: later reads and writes need not be told.
  fcntl(f.fd, F_SETFL, fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);
  if (forwriting && ftruncate(f.fd, 0) != 0) throw std::runtime_error("cannot write file");
  int fd = f.fd;
  f.fd = -1;
  return fd;
}

namespace {

// Reads up to maxbytes; with `whole`, more than that is an error.
std::vector<uint8_t> readopened(int fd, size_t maxbytes, bool whole) {
  struct stat st {};
  if (whole && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > maxbytes)
    throw std::runtime_error("file too large");
  // Read to the end rather than trusting the size: files in /proc report
  // none, and the file may grow while we read.
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  for (;;) {
    size_t want = sizeof chunk;
    if (!whole) want = std::min(want, maxbytes - data.size());
    if (want == 0) break;
    ssize_t n = read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read file");
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > maxbytes) throw std::runtime_error("file too large");
    data.insert(data.end(), chunk, chunk + n);
  }
  return data;
}

}  // namespace

std::vector<uint8_t> readfile(const std::string& path, size_t maxbytes) {
  fdguard f{openregularfile(path, false)};
  return readopened(f.fd, maxbytes, true);
}

std::optional<std::vector<uint8_t>> readfilehead(const std::string& path, size_t maxbytes) {
  struct stat st {};
  // A link to a file not made yet (saves kept elsewhere) counts as no file.
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  fdguard f{openregularfile(path, false)};
  return readopened(f.fd, maxbytes, false);
}

namespace {

std::optional<size_t> diskspace;

bool writeall(int fd, const uint8_t* p, size_t size) {
  while (size > 0) {
    size_t want = size;
    if (diskspace) {
      if (*diskspace == 0) {
        errno = ENOSPC;
        return false;
      }
      want = std::min(want, *diskspace);
    }
    ssize_t n = write(fd, p, want);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    if (diskspace) *diskspace -= static_cast<size_t>(n);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A name beside the target that no other writer (another thread, another
// instance of the program) picks at the same time.
std::string temporaryname(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.string() + ".tmp" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

bool alldigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process id when `name` is one of temporaryname's names for
// the file `target`, else 0.
pid_t temporaryowner(std::string_view name, std::string_view target) {
  if (name.size() <= target.size() + 4 || name.substr(0, target.size()) != target ||
      name.substr(target.size(), 4) != ".tmp")
    return 0;
  std::string_view rest = name.substr(target.size() + 4);
  size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !alldigits(rest.substr(0, dash)) ||
      !alldigits(rest.substr(dash + 1)) || dash > 9)
    return 0;
  return static_cast<pid_t>(std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10));
}

// A writer killed mid-write leaves its temporary behind; one whose process
// still runs may be writing it right now.
void removestaletemporaries(const fs::path& target) {
  std::error_code ec;
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string name = target.filename().string();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    pid_t pid = temporaryowner(it->path().filename().string(), name);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

// Writing through a symbolic link should replace the file it points to,
// not turn the link into a plain file; also when that file is not made yet.
fs::path resolvedtarget(const std::string& path) {
  fs::path target = path;
  std::error_code ec;
  for (int depth = 0; depth < 40 && fs::is_symlink(target, ec); depth++) {
    fs::path to = fs::read_symlink(target, ec);
    if (ec) break;
    target = to.is_absolute() ? to : target.parent_path() / to;
  }
  return target;
}

// Makes the rename itself survive a power cut; failure here loses nothing.
void syncfolder(const fs::path& folder) {
  fdguard d{open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) fsync(d.fd);
}

}  // namespace

std::string replacefile(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty()) return "no file name";
  fs::path target = resolvedtarget(path);
  // Keep the old file's permissions; a new file gets the usual ones.
  struct stat old {};
  bool hadold = stat(target.c_str(), &old) == 0;
  if (hadold && !S_ISREG(old.st_mode)) return notregulartext;
  std::string temp = temporaryname(target);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return reasontext(errno);
  if (hadold) fchmod(fd, old.st_mode & 07777);  // the umask would narrow them
  bool ok = writeall(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return reasontext(error);
  }
  syncfolder(target.parent_path());
  removestaletemporaries(target);
  return {};
}

std::string replacefile(const std::string& path, std::string_view text) {
  return replacefile(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void replacefileorthrow(const std::string& path, std::string_view text) {
  std::string reason = replacefile(path, text);
  if (!reason.empty()) throw std::runtime_error("cannot write " + path + ": " + reason);
}

bool writefileatomic(const std::string& path, std::span<const uint8_t> bytes) {
  return replacefile(path, bytes).empty();
}

bool writefileatomic(const std::string& path, std::string_view text) {
  return replacefile(path, text).empty();
}

void simulatediskspace(std::optional<size_t> bytes) { diskspace = bytes; }
