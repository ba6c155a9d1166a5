#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "video/bitmap.h"

// Picture files for both programs: BMP (written at the bitmap's own 8, 16,
// 24 or 32 bits; read uncompressed at 1, 4, 8, 16, 24 and 32 bits) and PNG
// (through libpng). Failures throw std::runtime_error with a short text:
// "cannot open file", "cannot write file", "not a picture file",
// "unsupported BMP format", "damaged BMP file", "damaged PNG file".

std::vector<uint8_t> encodebmp(const tbitmap& picture);
// 1-8 bit files give an 8-bit picture, 5-6-5 files a 16-bit one, 24-bit
// files a 24-bit one; everything else becomes 32 bits.
tbitmap decodebmp(std::span<const uint8_t> bytes);

std::vector<uint8_t> encodepng(const tbitmap& picture);
// Always a 32-bit picture; transparent pixels are laid over black.
tbitmap decodepng(std::span<const uint8_t> bytes);

// BMP or PNG, told apart by the file's first bytes.
tbitmap loadpicture(const std::string& path);
// PNG for a ".png" file name, BMP for ".bmp" (any case); anything else
// throws "unknown picture file type". The file is replaced atomically.
void savepicture(const tbitmap& picture, const std::string& path);
void savebmp(const tbitmap& picture, const std::string& path);
void savepng(const tbitmap& picture, const std::string& path);
