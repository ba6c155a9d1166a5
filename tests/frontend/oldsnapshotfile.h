// A file in the older fixed-layout snapshot format, for the tests of the
// state reader and of the programs that load states.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A DMG snapshot of `romimage` at PC 0x1234 with WRAM filled with 0x42.
inline std::vector<uint8_t> oldsnapshot(const std::string& rompath) {
  std::vector<uint8_t> file(320, 0);
  uint32_t n = static_cast<uint32_t>(rompath.size());
  for (int i = 0; i < 4; i++) file[i] = static_cast<uint8_t>(n >> (8 * i));
  std::memcpy(file.data() + 4, rompath.data(), n);
  const uint16_t registers[6] = {0x01B0, 0x0013, 0x00D8, 0x014D, 0xFFF0, 0x1234};  // AF BC DE HL SP PC
  for (int i = 0; i < 6; i++) {
    file[256 + 2 * i] = static_cast<uint8_t>(registers[i]);
    file[257 + 2 * i] = static_cast<uint8_t>(registers[i] >> 8);
  }
  file[268] = 1;  // IME
  file[270] = 1;  // ROM bank
  std::vector<uint8_t> io(80, 0);
  io[0x40] = 0x91;  // LCDC
  io[0x42] = 0x17;  // SCY
  io[0x44] = 0x50;  // LY
  io[0x47] = 0xE4;  // BGP
  file.insert(file.end(), io.begin(), io.end());
  file.insert(file.end(), 160, 0x11);   // OAM
  file.insert(file.end(), 8192, 0x22);  // VRAM
  file.insert(file.end(), 127, 0x33);   // HRAM
  file.push_back(0x05);                 // IE
  file.insert(file.end(), 8192, 0x42);  // WRAM
  return file;
}
