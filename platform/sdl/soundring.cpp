#include "platform/sdl/soundring.h"

#include <algorithm>
#include <cstring>

void tsoundring::setup(int32_t pagecount, int32_t pagebytes, uint8_t silencebyte)
{
    count = pagecount;
    bytes = pagebytes;
    silence = silencebyte;
    pages.assign(static_cast<size_t>(count) * bytes, silence);
    written = 0;
    consumed = 0;
    served = 0;
    readoffset = 0;
}

bool tsoundring::write(const uint8_t* page)
{
    uint64_t w = written.load(std::memory_order_relaxed);
    if (w - consumed.load(std::memory_order_acquire) >= static_cast<uint64_t>(count))
        return false;
    std::memcpy(pages.data() + (w % count) * bytes, page, bytes);
    written.store(w + 1, std::memory_order_release);
    return true;
}

int32_t tsoundring::takeconsumed(int32_t limit)
{
    uint64_t c = consumed.load(std::memory_order_acquire);
    uint64_t n = c - served;
    served = c;
    return static_cast<int32_t>(std::min<uint64_t>(n, std::max(limit, 0)));
}

void tsoundring::read(uint8_t* dest, int32_t len)
{
    uint64_t done = consumed.load(std::memory_order_relaxed);
    while (len > 0) {
        if (done >= written.load(std::memory_order_acquire)) {
            std::memset(dest, silence, len);
            return;
        }
        const uint8_t* page = pages.data() + (done % count) * bytes;
        int32_t n = std::min(len, bytes - readoffset);
        std::memcpy(dest, page + readoffset, n);
        dest += n;
        len -= n;
        readoffset += n;
        if (readoffset == bytes) {
            readoffset = 0;
            consumed.store(++done, std::memory_order_release);
        }
    }
}
