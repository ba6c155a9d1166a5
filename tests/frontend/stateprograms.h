#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/gb.h"

// Small Game Boy programs whose frame ends fall on the moments a save
// state has to carry over exactly.

// A 32 KiB image: valid header, JP 0x0150, `code` at 0x0150, `handlers`
// placed at their interrupt vectors (RETI elsewhere).
inline std::vector<uint8_t> programimage(const std::vector<uint8_t>& code, uint8_t cgb = 0x00,
                                         uint8_t carttype = 0x00, uint8_t ramsize = 0x00,
                                         const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& handlers = {}) {
  std::vector<uint8_t> image(32768, 0xFF);
  for (uint16_t vector : {0x40, 0x48, 0x50, 0x58, 0x60}) image[vector] = 0xD9;
  for (const auto& [at, bytes] : handlers) std::copy(bytes.begin(), bytes.end(), image.begin() + at);
  const uint8_t jump[] = {0xC3, 0x50, 0x01, 0x00};
  std::copy(std::begin(jump), std::end(jump), image.begin() + 0x100);
  std::copy(gbheaderlogo(), gbheaderlogo() + 48, image.begin() + 0x104);
  std::fill(image.begin() + 0x134, image.begin() + 0x143, 'S');
  image[0x143] = cgb;
  image[0x144] = image[0x145] = image[0x146] = 0;
  image[0x147] = carttype;
  image[0x148] = 0x00;
  image[0x149] = ramsize;
  image[0x14A] = 0x01;
  image[0x14B] = 0x01;
  image[0x14C] = 0x00;
  uint8_t check = 0;
  for (int i = 0x134; i <= 0x14C; i++) check = static_cast<uint8_t>(check - image[i] - 1);
  image[0x14D] = check;
  std::copy(code.begin(), code.end(), image.begin() + 0x150);
  return image;
}

// Polls LY for the start of VBlank and scrolls once per frame: the frame
// ends while an LDH A,(44) is split at its read.
inline std::vector<uint8_t> lypollprogram() {
  return programimage({0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA,  // wait for LY 144
                       0xF0, 0x43, 0x3C, 0xE0, 0x43,        // SCX + 1
                       0xF0, 0x44, 0xFE, 0x90, 0x28, 0xFA,  // wait for LY to move on
                       0x18, 0xED});
}

// Sleeps in HALT between timer interrupts, which count in HRAM.
inline std::vector<uint8_t> haltprogram() {
  return programimage({0x3E, 0x05, 0xE0, 0x07,  // TAC: on, 262144 Hz
                       0x3E, 0x04, 0xE0, 0xFF,  // IE: timer only, so VBlank does not wake it
                       0xFB,                    // EI
                       0x76, 0x18, 0xFD},       // HALT ; JR -3
                      0x00, 0x00, 0x00,
                      {{0x50, {0xF0, 0x80, 0x3C, 0xE0, 0x80, 0xD9}}});
}

// Copies a DMA routine to HRAM and runs OAM DMA from 0xC000 over and over,
// changing a sprite each time; it waits in HRAM most of the time.
inline std::vector<uint8_t> oamdmaprogram() {
  const uint8_t routine[] = {0x3E, 0xC0, 0xE0, 0x46, 0x3E, 0x28, 0x3D, 0x20, 0xFD, 0xC9};
  std::vector<uint8_t> code = {0x3E, 0x93, 0xE0, 0x40};  // LCDC: sprites on
  for (int i = 0; i < 10; i++) code.insert(code.end(), {0x3E, routine[i], 0xE0, uint8_t(0x90 + i)});
  // The routine sits at 0xFF90, clear of the HRAM noise the program reads.
  code.insert(code.end(), {0x21, 0x00, 0xC0, 0x34, 0xCD, 0x90, 0xFF, 0x18, 0xF7});
  return programimage(code);
}

// OAM DMA from 0xC000 and 0xC100 in turn, pages of different power-on
// noise. While each transfer runs the program adds what it reads at 0xFE00
// (0xFF while OAM is blocked) into a sum at 0xFF80, so the sum depends on
// every cycle the transfer lasts and every byte it has still to copy.
inline std::vector<uint8_t> oamdmaswapprogram() {
  const uint8_t routine[] = {0xE0, 0x46,              // start the transfer
                             0x06, 0x10,              // LD B,16
                             0xFA, 0x00, 0xFE,        // LD A,(FE00)
                             0x21, 0x80, 0xFF,        // LD HL,FF80
                             0x86, 0x77,              // ADD A,(HL) ; LD (HL),A
                             0x05, 0x20, 0xF5, 0xC9};  // DEC B ; JR NZ ; RET
  std::vector<uint8_t> code = {0x3E, 0x93, 0xE0, 0x40};  // LCDC: sprites on
  for (size_t i = 0; i < sizeof routine; i++) code.insert(code.end(), {0x3E, routine[i], 0xE0, uint8_t(0x90 + i)});
  code.insert(code.end(), {0x3E, 0xC0, 0xCD, 0x90, 0xFF,  // DMA from 0xC000
                           0x3E, 0xC1, 0xCD, 0x90, 0xFF,  // DMA from 0xC100
                           0x18, 0xF4});
  return programimage(code);
}

// GBC: HBlank DMA of 128 blocks from WRAM into VRAM, again and again, with
// the source changed between runs; each run spans a frame end.
inline std::vector<uint8_t> hdmaprogram() {
  return programimage({0x3E, 0xC0, 0xE0, 0x51, 0xAF, 0xE0, 0x52,  // source 0xC000
                       0x3E, 0x80, 0xE0, 0x53, 0xAF, 0xE0, 0x54,  // destination 0x8000
                       0x3E, 0xFF, 0xE0, 0x55,                    // HBlank DMA, 128 blocks
                       0xF0, 0x55, 0xFE, 0xFF, 0x20, 0xFA,        // wait for its end
                       0x21, 0x00, 0xC0, 0x34,                    // INC (0xC000)
                       0x18, 0xE2},
                      0x80);
}

// MBC3 with clock: latches the clock over and over, shows the seconds as
// the scroll position and counts in cartridge RAM.
inline std::vector<uint8_t> mbc3clockprogram() {
  return programimage({0x3E, 0x0A, 0xEA, 0x00, 0x00,                         // RAM and clock on
                       0xAF, 0xEA, 0x00, 0x60, 0x3E, 0x01, 0xEA, 0x00, 0x60,  // latch
                       0x3E, 0x08, 0xEA, 0x00, 0x40,                         // seconds register
                       0xFA, 0x00, 0xA0, 0xE0, 0x42,                         // SCY = seconds
                       0x3E, 0x00, 0xEA, 0x00, 0x40,                         // RAM bank 0
                       0x21, 0x00, 0xA0, 0x34,                               // INC (0xA000)
                       0x18, 0xE2},
                      0x00, 0x10, 0x02);
}

// The timer counts at 262144 Hz while the program writes 0xFD to TIMA
// every 52 cycles, which drifts across the timer's steps: some writes fall
// in the cycle after an overflow (they cancel its reload and interrupt
// request) or in the reload cycle (they are lost). The program adds up
// what it reads from TIMA in B, so every such write shows. The write is
// the LD (HL),A at 0x0160.
constexpr uint16_t timawriteat = 0x0160;
inline std::vector<uint8_t> timaoverflowprogram() {
  return programimage({0x3E, 0x00, 0xE0, 0x06,  // TMA 0
                       0x3E, 0x05, 0xE0, 0x07,  // TAC: on, 262144 Hz
                       0x21, 0x05, 0xFF,        // LD HL,FF05
                       0x7E, 0x80, 0x47,        // LD A,(HL) ; ADD A,B ; LD B,A
                       0x3E, 0xFD, 0x77,        // TIMA 0xFD
                       0x00, 0x00, 0x18, 0xF6});
}
