#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/gblinksocket.h"

using tmessage = std::array<uint8_t, 4>;

// The other end of a link as a test drives it: a plain blocking socket on
// the loopback address whose reads give up after a second.
class tfakepeer {
 public:
  tfakepeer() = default;
  ~tfakepeer() { closesocket(); }
  tfakepeer(const tfakepeer&) = delete;
  tfakepeer& operator=(const tfakepeer&) = delete;

  bool connectto(int port, bool v6 = false) {
    fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    timeval second{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    if (receivebuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receivebuffer, sizeof receivebuffer);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_storage a{};
    socklen_t len;
    if (v6) {
      auto* s = reinterpret_cast<sockaddr_in6*>(&a);
      s->sin6_family = AF_INET6;
      s->sin6_port = htons(static_cast<uint16_t>(port));
      s->sin6_addr = in6addr_loopback;
      len = sizeof *s;
    } else {
      auto* s = reinterpret_cast<sockaddr_in*>(&a);
      s->sin_family = AF_INET;
      s->sin_port = htons(static_cast<uint16_t>(port));
      s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *s;
    }
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
  }

  void send(const std::vector<uint8_t>& bytes) {
    [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void send(const tmessage& m) { send(std::vector<uint8_t>(m.begin(), m.end())); }

  // The next message, or all 0xFF when none came within a second.
  tmessage read() {
    tmessage m;
    m.fill(0xFF);
    size_t got = 0;
    while (got < 4) {
      ssize_t n = ::recv(fd, m.data() + got, 4 - got, 0);
      if (n <= 0) {
        m.fill(0xFF);
        return m;
      }
      got += static_cast<size_t>(n);
    }
    return m;
  }

  void closesocket() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int fd = -1;
  int receivebuffer = 0;  // 0: the system's own, growing as needed
};

// Records what the link tells the program.
class trecordingowner : public tlinkowner {
 public:
  void linkserialreset() override { ++serialresets; }
  void linkjoypad(int button, bool pressed) override { joypad.push_back({button, pressed}); }
  void linkchanged() override { ++changes; }
  void linkerror(const std::string& text, const std::string&) override { errors.push_back(text); }
  void linknotice(const std::string& text) override { notices.push_back(text); }

  int serialresets = 0;
  int changes = 0;
  std::vector<std::pair<int, bool>> joypad;
  std::vector<std::string> errors;
  std::vector<std::string> notices;
};
