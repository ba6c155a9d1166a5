/*
 * Writes the machine state as a chain of named chunks and reads it back. Saving puts the ROM
 * identity chunks first, then the chunks of the machine, the sound unit, the Super Game Boy when
 * active and the cartridge. Loading reads the file, passes the older fixed layout to
 * loadoldsnapshot and splits the rest into chunks. It checks the ROM identity, then applies every
 * chunk and rolls back from an image taken beforehand if one fails. loadstatewithrom loops: when a
 * state names another ROM, it finds and loads that ROM and loads the state again with
 * romalreadyloaded set.
 */
#include "frontend/savestate.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cheats/cheatlist.h"
#include "base/files.h"
#include "base/settings.h"
#include "cart/cartmbcbase.h"
#include "cart/chunkread.h"
#include "core/gb.h"
#include "frontend/statechunks.h"

namespace {

// Checked on the file read and again in loadimage, which can be called with images from memory.
constexpr size_t maxstatesize = 2000000;

std::string uppercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string filenamepart(const std::string& path) {
  // Accepts both separators; with StateRomPath off, only this name goes into the state.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The chunk writer: appends name, zero byte, count and bytes.
class tchunkwriter {
 public:
  std::vector<uint8_t> bytes;

  // The count is written little-endian. For example, block("RUX1.0", nullptr, 0) writes the 6 name
  // bytes, a zero byte and four zero bytes; no data is copied for size 0.
  void block(const std::string& name, const void* data, int32_t size) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(uint32_t(size) >> (8 * i)));
    const auto* p = static_cast<const uint8_t*>(data);
    if (size > 0) bytes.insert(bytes.end(), p, p + size);
  }
  void integer(const std::string& name, int32_t value) {
    uint8_t le[4];
    // An integer is a four-byte little-endian block.
    for (int i = 0; i < 4; i++) le[i] = static_cast<uint8_t>(uint32_t(value) >> (8 * i));
    block(name, le, 4);
  }
};

// Checks that `text` is UTF-8 a path can be made of; the reasons are the
// ones the state reader has always given.
void checkutf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead == 0) throw std::runtime_error("invalid character");
    if (lead < 0x80) {
      i++;
      continue;
    }
    if (lead < 0xC0) throw std::runtime_error("utf-8 sequence without starting character");
    // A lead byte of 0xC0 to 0xDF takes 1 continuation byte, 0xE0 to 0xEF takes 2 and 0xF0 to 0xF7
    // takes 3; 0xF8 and up are refused.
    int extra = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : -1;
    if (extra < 0) throw std::runtime_error("invalid character in utf-8 stream");
    // All continuation bytes must lie inside the text, i.e. i + extra < size.
    if (i + extra >= text.size())
      throw std::runtime_error("string termination inside utf-8 sequence");
    // Keeps the lead's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07 for three.
    uint32_t code = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
      uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) throw std::runtime_error("incomplete utf-8 sequence");
      code = code << 6 | (next & 0x3F);
    }
    static constexpr uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    // For example, C0 80 decodes to 0, which is below 0x80, so it is overlong.
    if (code < least[extra]) throw std::runtime_error("overlong utf-8 sequence");
    if (code >= 0xD800 && code <= 0xDFFF) throw std::runtime_error("utf-16 surrogate in utf-8");
    if (code > 0x10FFFF) throw std::runtime_error("out of range character");
    i += extra + 1;
  }
}

// What the "rommd5" and "romfile" chunks say about the running ROM.
struct tromcheck {
  bool digestseen = false;
  bool digestmatches = false;
  bool nameseen = false;
  std::string name;
};

}  // namespace

// --- writing -------------------------------------------------------------------

void tsavestate::setrom(const std::string& path) {
  rompath = path;
  digestcart = nullptr;
  // The cache is filled only for a banked ROM. Otherwise digestcart stays null and each romdigest
  // call retries and returns false.
  if (romdigest(romdigestcache)) digestcart = machine.cart.get();
}

namespace {

// The digest of a banked cartridge's ROM image as it stands.
bool cartdigest(const tcart* cart, tmd5digest& digest) {
  auto* banked = dynamic_cast<const tcartmbcbase*>(cart);
  if (!banked) return false;
  const std::span<const uint8_t> image = banked->romimage();
  digest = md5digest(image.data(), image.size());
  return true;
}

}  // namespace

bool tsavestate::romdigest(tmd5digest& digest) const {
  const tcart* cart = machine.cart.get();
  // The cache is keyed on the cartridge object, so a new cartridge or forgetromdigest makes the
  // next call hash again.
  if (cart && digestcart == cart) {
    digest = romdigestcache;
    return true;
  }
  // A cheat must not change the ROM's identity.
  tromcheatsout out(cheats);
  return cartdigest(cart, digest);
}

std::string romdigestmismatch(const tsavestate& states, const tcart& cart) {
  tmd5digest digest;
  if (!states.romhashexpected || !cartdigest(&cart, digest) || digest == states.expectedrommd5) return {};
  return "hash of loaded rom (" + md5hex(digest) + ") differs from expected hash (" +
         md5hex(states.expectedrommd5) + ")";
}

std::vector<uint8_t> tsavestate::saveimage() {
  tchunkwriter out;
  // Only a capacity hint.
  out.bytes.reserve(80000);
  // A data-less marker chunk comes first; its non-zero leading bytes keep isoldsnapshot false for
  // these files.
  out.block("RUX1.0", nullptr, 0);
  machine.beforesave();
  tmd5digest digest;
  if (romdigest(digest)) out.block("rommd5", digest.data(), 16);
  std::string romfile = activesettings.StateRomPath ? rompath : filenamepart(rompath);
  // With no ROM path, no "romfile" chunk is written, and loadchunks refuses such a state.
  if (!romfile.empty()) out.block("romfile", romfile.data(), static_cast<int32_t>(romfile.size()));
  tblockwriter block = [&out](const std::string& name, const void* data, int32_t size) {
    out.block(name, data, size);
  };
  tintwriter integer = [&out](const std::string& name, int32_t value) { out.integer(name, value); };
  savemachinechunks(machine, block, integer);
  machine.sound->savechunks(block);
  // Same condition as in applychunks, so SGB chunks are written and read only in SGB mode.
  if (machine.sgbmode && machine.sgb) machine.sgb->savestate(block, integer);
  machine.cart->savestate(block, integer);
  return std::move(out.bytes);
}

void tsavestate::savestatefile(const std::string& path) {
  std::vector<uint8_t> image = saveimage();
  // An empty reason means the replace succeeded.
  std::string reason = replacefile(path, image);
  if (!reason.empty()) throw std::runtime_error("unable to save file: " + reason);
}

// --- reading -------------------------------------------------------------------

std::vector<tloadstate> splitchunks(const uint8_t* data, size_t size) {
  std::vector<tloadstate> chunks;
  size_t at = 0;
  while (at < size) {
    // The name ends at the first zero byte in the rest of the image.
    const void* zero = std::memchr(data + at, 0, size - at);
    if (!zero) throw std::runtime_error("reached end of file reading chunk name");
    size_t namelength = static_cast<const uint8_t*>(zero) - (data + at);
    tloadstate chunk;
    chunk.name.assign(reinterpret_cast<const char*>(data + at), namelength);
    at += namelength + 1;
    // at is at most size here, because the zero byte lay inside the image.
    if (size - at < 4) throw std::runtime_error("reached end of file while reading chunk size");
    chunk.size = static_cast<int32_t>(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                                      uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24);
    at += 4;
    // A count of 2^31 or more reads as negative.
    if (chunk.size < 0) throw std::runtime_error("negative chunk size");
    // Compared against the bytes left, so the check cannot overflow.
    if (static_cast<size_t>(chunk.size) > size - at)
      throw std::runtime_error("reached end of file while reading chunk data");
    // The chunk points into `data`, which must outlive the returned chunks.
    chunk.data = data + at;
    at += static_cast<size_t>(chunk.size);
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

bool isoldsnapshot(const uint8_t* data, size_t size) {
  // This is a path count of 1 to 255 in little-endian, e.g. a 20-character path starts 14 00 00
  // 00.
  return size >= 4 && data[0] != 0 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}

int tsavestate::loadstatefile(const std::string& path, bool quick, std::string& text,
                              bool romalreadyloaded) {
  std::vector<uint8_t> file;
  try {
    file = readfile(path, maxstatesize);
  } catch (const std::runtime_error& error) {
    // readfile's size refusal gets the message loadimage gives.
    if (std::string(error.what()) == "file too large") throw std::runtime_error("insane file size");
    throw std::runtime_error("could not open state file: " + path + " (" + error.what() + ")");
  }
  if (isoldsnapshot(file.data(), file.size()))
    return loadoldsnapshot(path, file, quick, text, romalreadyloaded);
  return loadimage(file.data(), file.size(), quick, text, romalreadyloaded);
}

int tsavestate::loadimage(const uint8_t* data, size_t size, bool quick, std::string& text,
                          bool romalreadyloaded) {
  if (size > maxstatesize) throw std::runtime_error("insane file size");
  return loadchunks(splitchunks(data, size), quick, text, romalreadyloaded);
}

int tsavestate::loadchunks(const std::vector<tloadstate>& chunks, bool quick, std::string& text,
                           bool romalreadyloaded) {
  // The ROM identity comes first: a state for another ROM changes nothing.
  tromcheck rom;
  // One pass in file order. The romfile decision uses only a digest seen before it, and saveimage
  // writes "rommd5" first.
  for (const tloadstate& chunk : chunks) {
    if (chunk.name == "rommd5") {
      romhashexpected = true;
      chunkblock(chunk, expectedrommd5.data(), 16);
      tmd5digest current;
      rom.digestseen = true;
      // Matches only when the running cartridge has a digest at all.
      rom.digestmatches = romdigest(current) && current == expectedrommd5;
    } else if (chunk.name == "romfile") {
      rom.nameseen = true;
      rom.name.assign(reinterpret_cast<const char*>(chunk.data), static_cast<size_t>(chunk.size));
      checkutf8(rom.name);
      bool othername = uppercase(rom.name) != uppercase(rompath);
      // A quick load with a matching digest passes despite another name. A different digest
      // refuses even quick loads. With no digest chunk, another name refuses unless quick. A
      // second attempt skips all of this.
      if (!romalreadyloaded &&
          ((rom.digestseen && !rom.digestmatches) || (othername && !rom.digestmatches && !quick))) {
        text = rom.name;
        return stateneedsrom;
      }
    }
  }
  // Checked after the loop, so a state without "romfile" is refused even when its digest matches.
  if (!rom.nameseen) throw std::runtime_error("this state has no rom filename");

  // Keep the machine as it is, so that a chunk that cannot be applied puts
  // everything back instead of leaving a half-loaded machine.
  std::vector<uint8_t> before = saveimage();
  try {
    applychunks(chunks);
  } catch (...) {
    // The rollback applies this machine's own image directly. If the rollback itself throws, that
    // exception replaces the original one.
    std::vector<tloadstate> restore = splitchunks(before.data(), before.size());
    applychunks(restore);
    throw;
  }
  romhashexpected = false;
  return stateloaded;
}

void tsavestate::applychunks(const std::vector<tloadstate>& chunks) {
  // Each chunk is offered to every consumer in turn; each takes the names it knows.
  tmachineloader loader(machine);
  for (const tloadstate& chunk : chunks) {
    loader.apply(chunk);
    machine.sound->loadchunk(chunk);
    if (machine.sgbmode && machine.sgb) machine.sgb->loadchunk(chunk);
    machine.cart->loadchunk(chunk);
  }
  // Runs only after every chunk has been seen.
  loader.finish(chunks);
  // The renderer has started again: give the pixel sink the SGB colours.
  if (machine.sgbmode && machine.sgb) machine.sgb->update();
}

// --- finding the ROM -------------------------------------------------------------

namespace {

// The length of the UTF-8 sequence at `at`, 0 when none starts there.
size_t utf8length(const std::string& text, size_t at) {
  auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // 0xF0 to 0xF4 start 4-byte sequences, 0xE0 to 0xEF 3-byte and 0xC2 to 0xDF 2-byte. 0xC0, 0xC1,
  // 0xF5 and up, and continuation bytes give 0.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the text gives 0.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; i++)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string printablestatetext(const std::string& text, size_t limit) {
  std::string out;
  size_t characters = 0;
  // characters counts output characters. For example, limit 3 turns "abcd" into "abc...", while
  // "abc" stays as it is because the loop ends first.
  for (size_t at = 0; at < text.size(); characters++) {
    if (characters == limit) return out + "...";
    auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      out += text[at++];
    } else if (size_t length = c >= 0x80 ? utf8length(text, at) : 0; length > 0) {
      out.append(text, at, length);
      at += length;
    } else {
      out += '?';
      at++;
    }
  }
  return out;
}

std::string findromforstate(const std::string& name, const std::string& romdir) {
  size_t slash = name.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind('.');
  // For example, "C:\\roms\\tetris.gb" gives folder "C:\\roms\\" and base "tetris".
  if (dot != std::string::npos) base.erase(dot);
  static const char* const extensions[] = {".gb", ".gbc", ".gmb", ".sgb", ".cgb", ".zip", ".gz"};
  auto search = [&base](std::string where) -> std::string {
    if (!where.empty() && where.back() != '/') where += '/';
    // The extension order is the search order; the first existing file wins.
    for (const char* extension : extensions)
      if (fileexists(where + base + extension)) return where + base + extension;
    return {};
  };
  if (base.empty()) return {};
  if (!folder.empty())
    if (std::string found = search(folder); !found.empty()) return found;
  if (!romdir.empty()) return search(romdir);
  return {};
}

std::string stateslotfile(const std::string& filebase, int32_t slot) {
  static const char digits[] = "0123456789abcdef";
  // slot & 15 picks a hex digit, e.g. slot 3 gives ".sn3" and slot 12 gives ".snc".
  return filebase + ".sn" + digits[slot & 15];
}

void loadstatewithrom(tsavestate& states, const std::string& path, bool quick,
                      const tromfinder& finder) {
  std::string text;
  try {
    bool romalreadyloaded = false;
    int result = states.loadstatefile(path, quick, text, romalreadyloaded);
    while (result == stateneedsrom) {
      std::string name = text;
      for (;;) {
        // Only a name with a separator is tried as a path; a bare file name goes straight to the
        // search.
        if (name.find_first_of("/\\") != std::string::npos && finder.loadrom && finder.loadrom(name)) {
          // The expectation from the first attempt is dropped; the reload records it again from
          // the state's "rommd5" chunk.
          states.romhashexpected = false;
          romalreadyloaded = true;
          text.clear();
          result = states.loadstatefile(path, quick, text, romalreadyloaded);
          break;
        }
        std::string previous = name;
        // Search first, then ask the user. An empty answer, or the name just tried, throws, which
        // ends the inner loop.
        name = findromforstate(name, finder.romdir);
        if (name.empty() && finder.askrom) name = finder.askrom(previous);
        if (name.empty() || name == previous) throw std::runtime_error("failed to load the rom for savestate");
      }
    }
    if (result == stateerror) throw std::runtime_error("loadstate returned error: " + text);
  } catch (const std::exception& error) {
    // The expectation lives as long as this load: a ROM opened later by
    // hand is not checked against it.
    states.romhashexpected = false;
    std::string reason = error.what();
    // The ROM name or text is added only when the reason does not already contain it, and it is
    // made printable first.
    if (!text.empty() && reason.find(text) == std::string::npos) reason += ": " + printablestatetext(text);
    throw std::runtime_error(reason);
  }
}
