#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The small event-driven TCP layer the link cable runs on. Everything runs
// on the one thread that runs the emulation: sockets are non-blocking and
// their readiness is delivered as callbacks, either from the program's own
// loop (the desktop program watches the descriptors with QSocketNotifier
// and calls dispatch) or from pump, which polls them directly and so also
// works inside a wait that blocks emulation.

// Anything that owns descriptors the event layer watches.
class tlasio {
 public:
  virtual ~tlasio() = default;
  virtual void ready(int fd, bool readable, bool writable) = 0;
};

struct tladdress {
  sockaddr_storage addr{};
  socklen_t len = 0;
};

class tlevents {
 public:
  tlevents();
  ~tlevents();
  tlevents(const tlevents&) = delete;
  tlevents& operator=(const tlevents&) = delete;

  // Adds a descriptor or changes what it is watched for.
  void watch(int fd, tlasio* owner, bool read, bool write);
  void unwatch(int fd);

  // One-shot timers, fired by pump (or firetimers) once due.
  uint64_t settimer(double seconds, std::function<void()> callback);
  void canceltimer(uint64_t id);
  // Seconds until the next timer is due; negative when none is set.
  double nexttimer() const;

  // Delivers all pending socket and timer events now, waiting up to maxwait
  // seconds for the first one when nothing is pending.
  void pump(double maxwait = 0);
  // Readiness the program's own loop found.
  void dispatch(int fd, bool readable, bool writable);
  void firetimers();

  // Seconds on a steady scale.
  static double now();

  // Turns a host name into its addresses, off the emulation thread (a name
  // server may take seconds to answer). Returns 0 or a getaddrinfo error;
  // tests put a stand-in here.
  using tresolver = std::function<int(const std::string& host, const std::string& port,
                                      std::vector<tladdress>& out)>;
  tresolver resolve;
  static int systemresolve(const std::string& host, const std::string& port,
                           std::vector<tladdress>& out);

  // Told whenever a descriptor's watch changes (read and write both false:
  // removed) and whenever the timers change, so that a window system can
  // mirror them.
  std::function<void(int fd, bool read, bool write)> watchchanged;
  std::function<void()> timerschanged;

 private:
  struct twatch {
    tlasio* owner;
    bool read, write;
  };
  struct ttimer {
    double due;
    std::function<void()> callback;
  };
  std::map<int, twatch> watches;
  std::map<uint64_t, ttimer> timers;
  uint64_t nexttimerid = 1;
};

// One TCP socket: a listener (which may hold an IPv6 and an IPv4
// descriptor), a connection being made or an established connection.
class TLsocket : public tlasio {
 public:
  enum tstate { idle, connecting, connected, listening, closed };

  explicit TLsocket(tlevents& events);
  ~TLsocket() override;
  TLsocket(const TLsocket&) = delete;
  TLsocket& operator=(const TLsocket&) = delete;

  // Binds and listens with a backlog of 5; an empty host means every IPv6
  // and IPv4 address. Throws std::runtime_error on failure.
  void listen(const std::string& host, const std::string& port);
  // The port listened on (useful after asking for port 0); 0 if none.
  int localport() const;
  // The descriptor of a connection waiting on this listener, or -1.
  int accept();
  // Makes an idle socket object represent an accepted connection.
  void attach(int fd);
  // Resolves the host and tries its addresses in order: each with a further
  // address behind it gets connectstep seconds. The outcome arrives through
  // onconnect.
  void connect(const std::string& host, const std::string& port);
  // Queues and sends; never blocks. A peer that lets more than sendlimit
  // bytes pile up unread is closed as if it had gone.
  void send(const void* data, size_t count);
  // The bytes available now, at most `limit`.
  std::vector<uint8_t> receiveall(size_t limit);
  void setnodelay();
  // Shuts the connection or the listener; no callback follows a close this
  // side asked for.
  void close();

  tstate state = idle;
  std::string host, port;
  std::vector<tladdress> addresses;
  size_t nextaddress = 0;
  double connectstep = 5.0;
  size_t sendlimit = 65536;
  // Why the last connect failed, in words ("unable to resolve x").
  std::string errortext;

  std::function<void(TLsocket&, int error)> onconnect;  // 0 on success
  std::function<void(TLsocket&)> ondata;
  std::function<void(TLsocket&)> onclosed;               // the peer went
  std::function<void(TLsocket&)> onaccept;

  void ready(int fd, bool readable, bool writable) override;

 private:
  struct tresolve;
  void listenon(const tladdress& address);
  void tryaddress();
  void connectfailed(int error);
  void resolved();
  void flush();
  void peerclosed();
  void closefds();

  tlevents& events;
  std::vector<int> listenfds;
  int fd = -1;
  int acceptfd = -1;  // the listener descriptor that reported a connection
  uint64_t steptimer = 0;
  std::vector<uint8_t> outgoing;
  bool peerhasgone = false;
  std::shared_ptr<tresolve> pending;
};
