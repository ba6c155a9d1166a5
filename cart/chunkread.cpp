#include "cart/chunkread.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

void requiresize(const tchunk& chunk, int32_t size, const char* message)
{
    if (chunk.size != size || (size > 0 && !chunk.data))
        throw std::runtime_error(message);
}

}  // namespace

bool chunkbool(const tchunk& chunk)
{
    requiresize(chunk, 1, "excepted data type boolean, wrong size");
    return chunk.data[0] != 0;
}

uint8_t chunkbyte(const tchunk& chunk)
{
    requiresize(chunk, 1, "excepted data type byte, wrong size");
    return chunk.data[0];
}

int32_t chunkint(const tchunk& chunk)
{
    requiresize(chunk, 4, "excepted data type longint, wrong size");
    return get32(chunk.data);
}

void chunkblock(const tchunk& chunk, void* dest, int32_t size)
{
    std::string message = "excepted data size " + std::to_string(size) + ", wrong size";
    requiresize(chunk, size, message.c_str());
    if (size > 0)
        std::memcpy(dest, chunk.data, static_cast<size_t>(size));
}

void put32(uint8_t* p, int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t get32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
