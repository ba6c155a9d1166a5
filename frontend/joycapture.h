#pragma once
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class tclock;
class tjoybase;

// What the joypad configuration dialog binds: the one key or controller
// input the user holds down. A code counts once it has been held for 0.3 s
// and nothing else is held with it; codes that went down together with it
// (a hat moving two directions, a key rolled over) are ignored until let go.
// The dialog polls every 10 ms and draws; this class only decides.
class tjoycapture {
 public:
  struct tcode {
    int device = 0;  // index in the order adddevice was called
    int code = 0;
    auto operator<=>(const tcode&) const = default;
  };

  explicit tjoycapture(tclock& clock) : clock(clock) {}

  // `controllerid` is the system id of a game controller, -1 for the
  // keyboard. Once a controller code is taken only that controller counts.
  void adddevice(tjoybase& device, int controllerid);
  // Codes held now are ignored until they are released.
  void start();
  // One polling round; the code taken, if any.
  std::optional<tcode> poll();
  // Polls the code's device: true once the code is up again.
  bool released(const tcode& taken);

  // The controller a taken code came from (-1: keyboard or none yet).
  int controller() const { return watchedcontroller; }

 private:
  struct theld {
    double since = 0;
    int round = 0;
  };

  void readdevices();
  std::optional<tcode> candidate(double now) const;
  void take(const tcode& code);
  bool watched(int device) const;

  tclock& clock;
  std::vector<std::pair<tjoybase*, int>> devices;
  std::map<tcode, theld> held;
  std::set<tcode> ignored;
  int round = 0;
  int watchedcontroller = -1;
  int watcheddevice = -1;
};
