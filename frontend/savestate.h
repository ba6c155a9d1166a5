#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/md5.h"
#include "cart/cart.h"

class tgb;

// One chunk of a state file read back: its name and its bytes inside the
// file image held in memory.
using tloadstate = tchunk;

// Results of loading a state.
enum tstateresult : int {
  stateloaded = 0,
  stateneedsrom = 2,  // the state was made with another ROM; its name is returned
  stateerror = 3,     // the older format could not be read; the reason is returned
};

// Save states of one machine: a flat file of named chunks (the name, a zero
// byte, a little-endian signed 32-bit count, the bytes), read back
// all-or-nothing: a state that cannot be applied completely leaves the
// machine exactly as it was.
class tcheatlist;

class tsavestate {
 public:
  explicit tsavestate(tgb& machine) : machine(machine) {}

  // The ROM that is running ("" when none); written into states and
  // compared with the ROM a state names.
  std::string rompath;
  // A cartridge was just inserted from `path`: remembers the path and the
  // digest of its ROM, so that saving and loading need not hash it again.
  void setrom(const std::string& path);
  // ROM cheats, taken out while the ROM is hashed (null: none).
  tcheatlist* cheats = nullptr;
  // Whether an older-format snapshot that loads is rewritten in the current
  // format when StateAutoConvert asks for it. A program that writes no file
  // it was not told to name turns this off.
  bool convertolder = true;
  // The running ROM's bytes changed (a patch): its digest is taken anew.
  void forgetromdigest() { digestcart = nullptr; }
  // The ROM identity of the state being loaded, kept across the second
  // attempt after its ROM was found and loaded.
  tmd5digest expectedrommd5{};
  bool romhashexpected = false;

  // The state as the bytes of a state file.
  std::vector<uint8_t> saveimage();
  // Writes the state to a temporary file beside `path` and renames it over
  // `path`, so a failed write leaves any older state there untouched.
  // Throws std::runtime_error("unable to save file: REASON").
  void savestatefile(const std::string& path);

  // Returns a tstateresult; `text` receives the ROM name (stateneedsrom) or
  // the reason (stateerror). quick: a quick-slot load, which trusts the
  // digest over the path. romalreadyloaded: the second attempt, after the
  // state's ROM was loaded. Other failures throw std::runtime_error with
  // the reason, and the machine is left as it was.
  int loadstatefile(const std::string& path, bool quick, std::string& text, bool romalreadyloaded);
  int loadimage(const uint8_t* data, size_t size, bool quick, std::string& text,
                bool romalreadyloaded);

  // The digest of the running cartridge's ROM image, or false when the
  // cartridge has no banked ROM image.
  bool romdigest(tmd5digest& digest) const;

 private:
  const tcart* digestcart = nullptr;  // the cartridge `romdigestcache` belongs to
  tmd5digest romdigestcache{};

  int loadchunks(const std::vector<tloadstate>& chunks, bool quick, std::string& text,
                 bool romalreadyloaded);
  void applychunks(const std::vector<tloadstate>& chunks);
  int loadoldsnapshot(const std::string& path, const std::vector<uint8_t>& file, bool quick,
                      std::string& text, bool romalreadyloaded);
  void applyoldsnapshot(const std::vector<uint8_t>& file, size_t at);
  void finishload();

  tgb& machine;
};

// Splits a state file's image into its chunks; throws std::runtime_error
// with the reason when the framing is damaged. Nothing is copied.
std::vector<tloadstate> splitchunks(const uint8_t* data, size_t size);

// Whether a file of this image is in the older fixed-layout format: a
// non-zero byte followed by three zero bytes.
bool isoldsnapshot(const uint8_t* data, size_t size);

// The digest check of a ROM loaded while a state waits for its own: empty
// when no state waits, when the cartridge has no banked ROM image or when
// its digest is the one the state names; otherwise "hash of loaded rom
// (<digest>) differs from expected hash (<digest>)".
std::string romdigestmismatch(const tsavestate& states, const tcart& cart);

// A text read from a state (the ROM name of a damaged older snapshot may be
// any bytes) made fit for a message: control characters and bytes that are
// not UTF-8 become '?', and a long text is cut to `limit` characters with
// "..." after them.
std::string printablestatetext(const std::string& text, size_t limit = 80);

// Where the ROM a state names may be: the folder of `name`, then `romdir`,
// each tried with the usual ROM extensions. Empty when no such file exists.
std::string findromforstate(const std::string& name, const std::string& romdir);

// The quick-slot file of `slot` (0-9) for the ROM whose per-ROM files start
// with `filebase`.
std::string stateslotfile(const std::string& filebase, int32_t slot);

// What loading a state with its ROM needs from the program around it.
struct tromfinder {
  // Loads the ROM at path in place of the running one, without a message
  // box; true on success (and `rompath` of the states then names it).
  std::function<bool(const std::string& path)> loadrom;
  // Asks the user for the ROM named `name`; empty when cancelled.
  std::function<std::string(const std::string& name)> askrom;
  std::string romdir;
};

// Loads a state, first finding and loading the ROM it was made with when
// another one runs. Throws std::runtime_error with the reason (and the ROM
// name or the older format's text, when there is one) on failure.
void loadstatewithrom(tsavestate& states, const std::string& path, bool quick,
                      const tromfinder& finder);
