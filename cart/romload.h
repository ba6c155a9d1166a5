#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cart/cart.h"

// Largest ROM file, archive or unpacked image we accept.
constexpr size_t maxromsize = 8388608;

// Reads a plain ROM image, or the ROM inside a zip or gzip archive (any file
// whose extension contains a "Z"), and makes the cartridge for it. Warnings
// and errors are appended to romwarnings (lines separated by CR LF); on
// failure the result is null and romwarnings says why.
std::unique_ptr<tcart> loadromfile(const std::string& path, std::string& romwarnings);

// Checks the header of an image already in memory and makes the cartridge,
// which takes over the image as its ROM. Null only for an image too small to
// hold a header.
std::unique_ptr<tcart> cartfromimage(std::vector<uint8_t> image, std::string& romwarnings);

// The sum a ROM's header keeps at 0x14E-0x14F: every byte of the image but
// those two.
uint16_t romchecksum(std::span<const uint8_t> image);
