#include "link/lsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

// --- event layer -------------------------------------------------------------

tlevents::tlevents() : resolve(systemresolve) {}

tlevents::~tlevents() = default;

double tlevents::now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void tlevents::watch(int fd, tlasio* owner, bool read, bool write) {
  watches[fd] = {owner, read, write};
  if (watchchanged) watchchanged(fd, read, write);
}

void tlevents::unwatch(int fd) {
  if (watches.erase(fd) && watchchanged) watchchanged(fd, false, false);
}

uint64_t tlevents::settimer(double seconds, std::function<void()> callback) {
  uint64_t id = nexttimerid++;
  timers[id] = {now() + seconds, std::move(callback)};
  if (timerschanged) timerschanged();
  return id;
}

void tlevents::canceltimer(uint64_t id) {
  if (timers.erase(id) && timerschanged) timerschanged();
}

double tlevents::nexttimer() const {
  if (timers.empty()) return -1;
  double due = timers.begin()->second.due;
  for (const auto& [id, timer] : timers) due = std::min(due, timer.due);
  return std::max(0.0, due - now());
}

void tlevents::firetimers() {
  double t = now();
  std::vector<uint64_t> due;
  for (const auto& [id, timer] : timers)
    if (timer.due <= t) due.push_back(id);
  for (uint64_t id : due) {
    auto it = timers.find(id);
    if (it == timers.end()) continue;  // an earlier callback cancelled it
    std::function<void()> callback = std::move(it->second.callback);
    timers.erase(it);
    callback();
  }
  if (!due.empty() && timerschanged) timerschanged();
}

void tlevents::dispatch(int fd, bool readable, bool writable) {
  auto it = watches.find(fd);
  if (it == watches.end()) return;
  it->second.owner->ready(fd, readable, writable);
}

void tlevents::pump(double maxwait) {
  std::vector<pollfd> fds;
  fds.reserve(watches.size());
  for (const auto& [fd, w] : watches) {
    short wanted = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
    if (wanted) fds.push_back({fd, wanted, 0});
  }
  double timer = nexttimer();
  if (timer >= 0) maxwait = std::min(maxwait, timer);
  int timeout = maxwait > 0 ? static_cast<int>(std::ceil(maxwait * 1000)) : 0;
  int n = ::poll(fds.data(), fds.size(), timeout);
  if (n > 0) {
    // A callback may close descriptors, even ones further down this list:
    // dispatch looks each one up again.
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      bool failed = p.revents & (POLLERR | POLLHUP | POLLNVAL);
      dispatch(p.fd, (p.revents & POLLIN) || failed, (p.revents & POLLOUT) || failed);
    }
  }
  firetimers();
}

int tlevents::systemresolve(const std::string& host, const std::string& port,
                            std::vector<tladdress>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (error) return error;
  for (addrinfo* a = list; a; a = a->ai_next) {
    tladdress address;
    std::memcpy(&address.addr, a->ai_addr, a->ai_addrlen);
    address.len = a->ai_addrlen;
    out.push_back(address);
  }
  freeaddrinfo(list);
  return 0;
}

// --- sockets -------------------------------------------------------------------

namespace {

bool validport(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return std::stoi(port) <= 65535;
}

int newsocket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("unable to create socket error=" + std::to_string(errno));
  return fd;
}

tladdress numericaddress(const std::string& host, int port) {
  tladdress a;
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.addr);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a.addr);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    a.len = sizeof(sockaddr_in6);
  } else if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    a.len = sizeof(sockaddr_in);
  }
  return a;
}

int portof(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

}  // namespace

// The resolver thread and the socket share this; whichever lets go last
// frees it, so a socket closed while a name server is slow loses nothing.
struct TLsocket::tresolve {
  std::mutex lock;
  int wake[2] = {-1, -1};
  int error = 0;
  std::vector<tladdress> addresses;
  ~tresolve() {
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }
};

TLsocket::TLsocket(tlevents& events) : events(events) {}

TLsocket::~TLsocket() { closefds(); }

void TLsocket::listen(const std::string& listenhost, const std::string& listenport) {
  if (state != idle) throw std::runtime_error("unable to listen");
  host = listenhost;
  port = listenport;
  if (!validport(port)) throw std::runtime_error("unable to listen");
  int number = std::stoi(port);
  try {
    if (host.empty()) {
      // "::" takes the IPv6 addresses only, so that "0.0.0.0" can take the
      // IPv4 ones on the same port; without IPv6, IPv4 alone.
      bool v6 = false;
      try {
        listenon(numericaddress("::", number));
        v6 = true;
      } catch (const std::runtime_error&) {
        closefds();
      }
      listenon(numericaddress("0.0.0.0", v6 ? localport() : number));
    } else {
      tladdress a = numericaddress(host, number);
      if (!a.len) {
        std::vector<tladdress> found;
        if (events.resolve(host, port, found) != 0 || found.empty())
          throw std::runtime_error("unable to resolve " + host);
        a = found.front();
      }
      listenon(a);
    }
  } catch (...) {
    closefds();
    throw;
  }
  state = listening;
}

void TLsocket::listenon(const tladdress& address) {
  int s = newsocket(address.addr.ss_family);
  listenfds.push_back(s);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (address.addr.ss_family == AF_INET6) setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address.addr), address.len) != 0 || ::listen(s, 5) != 0)
    throw std::runtime_error("unable to listen");
  events.watch(s, this, true, false);
}

int TLsocket::localport() const {
  if (!listenfds.empty()) return portof(listenfds.front());
  return fd >= 0 ? portof(fd) : 0;
}

int TLsocket::accept() {
  if (state != listening || acceptfd < 0) return -1;
  int s = ::accept4(acceptfd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  acceptfd = -1;
  return s;
}

void TLsocket::attach(int newfd) {
  closefds();
  fd = newfd;
  state = connected;
  events.watch(fd, this, true, false);
}

void TLsocket::connect(const std::string& connecthost, const std::string& connectport) {
  if (state != idle) throw std::runtime_error("socket in use");
  host = connecthost;
  port = connectport;
  errortext.clear();
  state = connecting;
  if (!validport(port) || std::stoi(port) == 0) {
    connectfailed(EINVAL);
    return;
  }
  tladdress literal = numericaddress(host, std::stoi(port));
  if (literal.len) {
    addresses = {literal};
    nextaddress = 0;
    tryaddress();
    return;
  }
  auto job = std::make_shared<tresolve>();
  if (::pipe2(job->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    connectfailed(errno);
    return;
  }
  pending = job;
  events.watch(job->wake[0], this, true, false);
  std::thread([job, resolve = events.resolve, host = host, port = port] {
    std::vector<tladdress> found;
    int error = resolve(host, port, found);
    {
      std::lock_guard<std::mutex> hold(job->lock);
      job->error = error;
      job->addresses = std::move(found);
    }
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(job->wake[1], &byte, 1);
  }).detach();
}

void TLsocket::resolved() {
  std::shared_ptr<tresolve> job = std::move(pending);
  events.unwatch(job->wake[0]);
  {
    std::lock_guard<std::mutex> hold(job->lock);
    addresses = std::move(job->addresses);
  }
  nextaddress = 0;
  if (addresses.empty()) {
    errortext = "unable to resolve " + host;
    connectfailed(EHOSTUNREACH);
    return;
  }
  tryaddress();
}

void TLsocket::tryaddress() {
  const tladdress& a = addresses[nextaddress++];
  int s = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    connectfailed(errno);
    return;
  }
  fd = s;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) != 0 && errno != EINPROGRESS) {
    connectfailed(errno);
    return;
  }
  events.watch(fd, this, false, true);
  if (nextaddress < addresses.size())
    steptimer = events.settimer(connectstep, [this] {
      steptimer = 0;
      connectfailed(ETIMEDOUT);
    });
}

// One address failed: the next one, or the end of the connect.
void TLsocket::connectfailed(int error) {
  if (steptimer) events.canceltimer(steptimer);
  steptimer = 0;
  if (fd >= 0) {
    events.unwatch(fd);
    ::close(fd);
    fd = -1;
  }
  if (nextaddress < addresses.size()) {
    tryaddress();
    return;
  }
  state = closed;
  if (onconnect) onconnect(*this, error ? error : EIO);
}

void TLsocket::ready(int readyfd, bool readable, bool writable) {
  if (pending && readyfd == pending->wake[0]) {
    resolved();
    return;
  }
  if (state == listening) {
    acceptfd = readyfd;
    if (onaccept) onaccept(*this);
    // A connection nobody took is refused rather than left to wake us again.
    if (state == listening && acceptfd >= 0) {
      int s = ::accept4(acceptfd, nullptr, nullptr, SOCK_CLOEXEC);
      if (s >= 0) ::close(s);
      acceptfd = -1;
    }
    return;
  }
  if (readyfd != fd) return;
  if (state == connecting && writable) {
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error) {
      connectfailed(error);
      return;
    }
    if (steptimer) events.canceltimer(steptimer);
    steptimer = 0;
    state = connected;
    events.watch(fd, this, true, !outgoing.empty());
    if (onconnect) onconnect(*this, 0);
    return;
  }
  if (state != connected) return;
  if (peerhasgone) {
    peerclosed();
    return;
  }
  if (writable && !outgoing.empty()) {
    flush();
    if (state != connected) return;
  }
  if (readable) {
    if (ondata)
      ondata(*this);
    else
      receiveall(4096);
    // receiveall saw the end of the stream; the data before it went first.
    if (peerhasgone && state == connected) peerclosed();
  }
}

void TLsocket::send(const void* data, size_t count) {
  if (state != connected) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  bool waiting = !outgoing.empty();
  outgoing.insert(outgoing.end(), bytes, bytes + count);
  // Bytes already wait for the socket to drain: these go when it does.
  if (!waiting)
    flush();
  else if (outgoing.size() > sendlimit)
    flush();
}

void TLsocket::flush() {
  size_t sent = 0;
  while (sent < outgoing.size()) {
    ssize_t n = ::send(fd, outgoing.data() + sent, outgoing.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    peerhasgone = true;
    break;
  }
  outgoing.erase(outgoing.begin(), outgoing.begin() + static_cast<std::ptrdiff_t>(sent));
  if (outgoing.size() > sendlimit) peerhasgone = true;
  if (peerhasgone) {
    // Reported from the event loop, not from inside the sender's call.
    if (!steptimer)
      steptimer = events.settimer(0, [this] {
        steptimer = 0;
        if (state == connected) peerclosed();
      });
    return;
  }
  events.watch(fd, this, true, !outgoing.empty());
}

std::vector<uint8_t> TLsocket::receiveall(size_t limit) {
  std::vector<uint8_t> data;
  if (state != connected) return data;
  uint8_t chunk[4096];
  while (data.size() < limit) {
    ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, limit - data.size()), MSG_DONTWAIT);
    if (n > 0) {
      data.insert(data.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    peerhasgone = true;  // 0: the peer closed; an error: the connection broke
    break;
  }
  return data;
}

void TLsocket::peerclosed() {
  closefds();
  state = closed;
  if (onclosed) onclosed(*this);
}

void TLsocket::setnodelay() {
  int on = 1;
  if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void TLsocket::close() {
  closefds();
  state = closed;
}

void TLsocket::closefds() {
  if (steptimer) events.canceltimer(steptimer);
  steptimer = 0;
  if (pending) {
    events.unwatch(pending->wake[0]);
    pending.reset();
  }
  for (int s : listenfds) {
    events.unwatch(s);
    ::close(s);
  }
  listenfds.clear();
  acceptfd = -1;
  if (fd >= 0) {
    events.unwatch(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
  }
  outgoing.clear();
}
