#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The ROM image inside a gzip file or a zip archive (the last deflated entry
// named like a ROM). None when there is no such entry, when its DEFLATE
// stream is damaged or holds more than it declared, or when the declared
// size is zero or above maxsize: the size comes from the archive's own
// headers and is checked before anything is allocated.
std::optional<std::vector<uint8_t>> unpackromarchive(std::span<const uint8_t> archive,
                                                     size_t maxsize);

// True when the entry name ends in one of the ROM extensions (any case).
bool isromentryname(const std::string& name);
