#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// MD5 digest (RFC 1321) of a block of bytes. Save states use it to recognise
// the ROM they were made with; it is an identity check, not a security one.
using tmd5digest = std::array<uint8_t, 16>;
tmd5digest md5digest(const uint8_t* data, size_t size);
// The digest as 32 lower-case hexadecimal digits.
std::string md5hex(const tmd5digest& digest);
