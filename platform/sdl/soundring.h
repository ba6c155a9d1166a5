#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

// A ring of finished sound pages between the main thread, which writes
// whole pages, and the audio thread, which copies bytes out in whatever
// chunks the device asks for. Only the two counters are shared, so neither
// side ever waits for the other.
class tsoundring {
public:
    // Not while a reader may be running.
    void setup(int32_t pagecount, int32_t pagebytes, uint8_t silence);

    // Main thread. Copies one page in; false (and the page is dropped) when
    // every slot still waits to be played.
    bool write(const uint8_t* page);
    // Main thread. Pages the reader finished since the last call, at most
    // limit; the rest are forgotten, as they cannot be refilled in time.
    int32_t takeconsumed(int32_t limit);
    // Audio thread. Fills dest from the written pages; silence where none
    // is ready.
    void read(uint8_t* dest, int32_t len);

    int32_t pagebytes() const { return bytes; }

private:
    std::vector<uint8_t> pages;
    int32_t count = 0;
    int32_t bytes = 0;
    uint8_t silence = 0;
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> consumed{0};
    uint64_t served = 0;     // main thread: consumed pages already reported
    int32_t readoffset = 0;  // audio thread: bytes read from the current page
};
