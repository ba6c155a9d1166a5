// The older fixed-layout snapshot format: read only, and turned into the
// chunk format when StateAutoConvert asks for it.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/settings.h"
#include "cart/cartmbcbase.h"
#include "core/gb.h"
#include "frontend/savestate.h"
#include "frontend/statechunks.h"

namespace {

// The longest ROM path the header may name; a larger count makes the file unreadable as a
// snapshot, and loadoldsnapshot returns stateerror.
constexpr size_t pathmax = 256;
// Fixed offsets: the register block and the copy of the 0xFF00 registers start here whatever the
// length of the stored path.
constexpr size_t registersat = 256;
constexpr size_t iocopyat = 320;
// Bytes skipped after the cartridge RAM when bit 1 of the mode byte marks a Super Game Boy
// snapshot.
constexpr size_t sgbblocksize = 18788;

std::string uppercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Maps the RAM-size code from ROM header byte 0x149 to bytes, e.g. code 3 gives 32768. Codes above
// 5 give 0, so no cartridge RAM is read for them.
int32_t headerramsize(uint8_t code) {
  static constexpr int32_t sizes[6] = {0, 2048, 8192, 32768, 131072, 65536};
  return code < 6 ? sizes[code] : 0;
}

// Reads the fixed layout front to back; running off the end of the file is
// a damaged snapshot, never a read past it.
class treader {
 public:
  treader(const std::vector<uint8_t>& file, size_t at) : file(file), at(at) {}
  const uint8_t* take(size_t n) {
    // The std::min keeps the subtraction from wrapping when a seek went past the end. For example,
    // with size 100 and at 98, take(4) sees 4 > 2 and throws.
    if (n > file.size() - std::min(at, file.size()))
      throw std::runtime_error("reached end of file reading snapshot");
    const uint8_t* p = file.data() + at;
    at += n;
    return p;
  }
  // Not checked here; the next take throws if the offset is past the end.
  void seek(size_t offset) { at = offset; }
  uint8_t byte() { return *take(1); }
  uint16_t word() {
    const uint8_t* p = take(2);
    // Little-endian: the first byte is the low byte.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  void copy(void* dest, size_t n) { std::memcpy(dest, take(n), n); }

 private:
  const std::vector<uint8_t>& file;
  size_t at;
};

// The register copy from 0xFF00 into the machine's fields.
void applyio(tgb& m, const uint8_t* io, bool gbc) {
  m.RJOY = io[0x00];
  m.SB = io[0x01];
  m.SC = io[0x02];
  m.DIV = io[0x04];
  m.TIMA = io[0x05];
  m.TMA = io[0x06];
  m.TAC = io[0x07];
  m.IF = io[0x0F];
  // Through the memory map, so that the sound unit takes them as writes.
  for (int a = 0x10; a < 0x40; a++) m.writemem(static_cast<uint16_t>(0xFF00 + a), io[a]);
  m.LCDC = io[0x40];
  m.draw->lcdc = io[0x40];
  m.STAT = io[0x41];
  // Bits 3 to 6 of STAT are its interrupt enables.
  m.statenable = io[0x41] & 0x78;
  m.draw->scy = io[0x42];
  m.draw->scx = io[0x43];
  m.LY = io[0x44];
  m.LYC = io[0x45];
  m.draw->bgp = io[0x47];
  m.draw->obp[0] = io[0x48];
  m.draw->obp[1] = io[0x49];
  m.draw->wy = io[0x4A];
  m.draw->wx = io[0x4B];
  // The registers from here on exist only in colour snapshots, whose copy is 128 bytes instead of
  // 80.
  if (!gbc) return;
  m.speedarmed = io[0x4D] & 1;
  m.setvbk(io[0x4F]);
  m.hdmasrc = static_cast<uint16_t>(io[0x51] | io[0x52] << 8);
  m.hdmadst = static_cast<uint16_t>(io[0x53] | io[0x54] << 8);
  m.HDMA5 = static_cast<int8_t>(io[0x55]);
  m.IR = io[0x56];
  m.BCPS = io[0x68];
  m.OCPS = io[0x6A];
  m.setsvbk(io[0x70]);
}

}  // namespace

int tsavestate::loadoldsnapshot(const std::string& path, const std::vector<uint8_t>& file,
                                bool quick, std::string& text, bool romalreadyloaded) {
  // Callers come here only through isoldsnapshot, which guarantees the four bytes of the path
  // count read below.
  if (path.empty()) throw std::runtime_error("loadstate called with empty filename");
  uint32_t n = uint32_t(file[0]) | uint32_t(file[1]) << 8 | uint32_t(file[2]) << 16 |
               uint32_t(file[3]) << 24;
  if (n > pathmax || file.size() < 4 + n) {
    text.clear();
    return stateerror;
  }
  std::string stored(reinterpret_cast<const char*>(file.data() + 4), n);
  // Compared without case. A quick load or a second attempt goes on even when the names differ.
  if (uppercase(stored) != uppercase(rompath) && !quick && !romalreadyloaded) {
    text = stored;
    return stateneedsrom;
  }
  // The current machine as a chunk image. On failure it is reloaded with quick and
  // romalreadyloaded set, so no ROM check can refuse the rollback; then the original exception is
  // rethrown.
  std::vector<uint8_t> before = saveimage();
  try {
    applyoldsnapshot(file, registersat);
  } catch (...) {
    std::string ignored;
    loadimage(before.data(), before.size(), true, ignored, true);
    throw;
  }
  // This format carries no digest, so an expectation left from an earlier attempt is dropped.
  romhashexpected = false;
  // The rewrite starts with the "RUX1.0" chunk, whose second to fourth bytes are non-zero, so
  // isoldsnapshot rejects it and later loads take the chunk path.
  if (convertolder && activesettings.StateAutoConvert) savestatefile(path);
  return stateloaded;
}

// Everything is read before anything is applied, so a short file throws while the machine is still
// untouched.
void tsavestate::applyoldsnapshot(const std::vector<uint8_t>& file, size_t at) {
  tgb& m = machine;
  treader in(file, at);
  uint16_t af = in.word(), bc = in.word(), de = in.word(), hl = in.word();
  uint16_t sp = in.word(), pc = in.word();
  bool ime = in.byte(), halt = in.byte();
  int32_t rombank = in.word(), rambank = in.word();
  uint8_t modes = in.byte();
  bool gbc = modes & 1;
  // The speed byte exists only in colour snapshots; the && keeps a monochrome read from consuming
  // it.
  bool doublespeed = gbc && in.byte();
  in.seek(iocopyat);
  // The 80 bytes cover 0xFF00 to 0xFF4F, and the 128 bytes cover 0xFF00 to 0xFF7F.
  const uint8_t* io = in.take(gbc ? 128 : 80);
  // The zero-filled 128-byte buffer gives applyio the same block size in both modes.
  uint8_t iocopy[128] = {};
  std::memcpy(iocopy, io, gbc ? 128 : 80);
  const uint8_t* oam = in.take(160);
  const uint8_t* cpal = gbc ? in.take(128) : nullptr;
  const uint8_t* vram = in.take(gbc ? 16384 : 8192);
  const uint8_t* hram = in.take(127);
  uint8_t ie = in.byte();
  const uint8_t* wram = in.take(gbc ? 32768 : 8192);
  // Only a banked cartridge has RAM in the file. Its size comes from the running ROM's header, not
  // from the snapshot.
  auto* banked = dynamic_cast<tcartmbcbase*>(m.cart.get());
  int32_t ramsize = 0;
  const uint8_t* cartram = nullptr;
  if (banked) {
    // A ROM shorter than the header byte counts as code 0, which means no RAM.
    ramsize = headerramsize(banked->rom.size() > 0x149 ? banked->rom[0x149] : 0);
    cartram = in.take(static_cast<size_t>(ramsize));
  }
  if (modes & 2) {
    in.take(sgbblocksize);
    // The Super Game Boy's block is read here once it keeps state of its own.
  }

  // Everything is in the file; now it is applied.
  m.mapbootrom(false);
  m.trackinited = false;
  m.gbcmode = gbc;
  m.sgbmode = modes & 2;
  // Banks go to 0 first. applyio then selects the saved banks in colour mode, and monochrome gets
  // WRAM bank 1 below.
  m.setvbk(0);
  m.setsvbk(0);
  m.cpu.setaf(af);
  m.cpu.setbc(bc);
  m.cpu.setde(de);
  m.cpu.sethl(hl);
  m.cpu.SP = sp;
  m.cpu.PC = pc;
  // IMA is set too, so no interrupt enable is left pending.
  m.cpu.IME = m.cpu.IMA = ime;
  m.cpu.HALT = halt;
  m.cpu.clkopc = 0;
  m.cpu.cpuquirk = false;
  m.doublespeed = doublespeed;
  if (banked) {
    banked->sramenable = true;
    banked->setrombank(rombank);
    banked->setrambank(rambank);
  }
  applyio(m, iocopy, gbc);
  std::memcpy(m.oam, oam, 160);
  if (gbc)
    for (int i = 0; i < 64; i++) m.palram[i] = static_cast<uint16_t>(cpal[2 * i] | cpal[2 * i + 1] << 8);
  std::memcpy(m.vram, vram, gbc ? 16384 : 8192);
  std::memcpy(m.hram, hram, 127);
  m.IE = ie;
  std::memcpy(m.wram, wram, gbc ? 32768 : 8192);
  if (!gbc) m.setsvbk(1);
  if (banked && ramsize > 0) banked->loadsram(cartram, ramsize);
  if (m.LY > 153) m.LY = 0;
  // Divider, LCD phase, pending interrupts and serial shift state are not in the file and restart
  // from zero.
  m.setdivider(0);
  m.lcdstate = 0;
  m.lcdpos = -1;
  m.pendingint = 0;
  m.serialbits = m.serialhalf = 0;
  renderafterload(m);
  m.afterload();
}
