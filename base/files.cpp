#include "base/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

std::vector<uint8_t> readfile(const std::string& path, size_t maxbytes) {
  fdguard f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) throw std::runtime_error("cannot open file");
  struct stat st {};
  if (fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) > maxbytes)
    throw std::runtime_error("file too large");
  // Read to the end rather than trusting the size: pipes and files in /proc
  // report none, and the file may grow while we read.
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = read(f.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read file");
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > maxbytes)
      throw std::runtime_error("file too large");
    data.insert(data.end(), chunk, chunk + n);
  }
  return data;
}

namespace {

bool writeall(int fd, const uint8_t* p, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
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

// Writing through a symbolic link should replace the file it points to,
// not turn the link into a plain file.
fs::path resolvedtarget(const std::string& path) {
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path real = fs::weakly_canonical(path, ec);
    if (!ec) return real;
  }
  return path;
}

// Makes the rename itself survive a power cut; failure here loses nothing.
void syncfolder(const fs::path& folder) {
  fdguard d{open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) fsync(d.fd);
}

}  // namespace

bool writefileatomic(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty()) return false;
  fs::path target = resolvedtarget(path);
  std::string temp = temporaryname(target);
  // Keep the old file's permissions; a new file gets the usual ones.
  struct stat old {};
  bool hadold = stat(target.c_str(), &old) == 0;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (hadold) fchmod(fd, old.st_mode & 07777);  // the umask would narrow them
  bool ok = writeall(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  syncfolder(target.parent_path());
  return true;
}

bool writefileatomic(const std::string& path, std::string_view text) {
  return writefileatomic(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
