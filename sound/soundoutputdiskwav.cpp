#include "sound/soundoutputdiskwav.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "base/files.h"

namespace {

constexpr int headersize = 46;

void put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

}  // namespace

Tsoundoutputdiskwav::~Tsoundoutputdiskwav() { shutdown(); }

bool Tsoundoutputdiskwav::init()
{
    Tsoundoutput::init();
    if (filename.empty()) {
        Tsoundoutput::shutdown();
        return false;
    }
    // A name that leads to a FIFO or device is refused rather than waited on.
    int fd = -1;
    try {
        fd = openregularfile(filename, true);
    } catch (const std::runtime_error& error) {
        fail("failed to open file " + filename + " for write: " + error.what());
    }
    file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        fail("failed to open file " + filename + " for write");
    }
    writeheader();
    return true;
}

// An 18-byte format chunk (with the empty extension size), as older readers
// expect; both sizes stay 0 until shutdown knows them.
void Tsoundoutputdiskwav::writeheader()
{
    std::array<uint8_t, headersize> h{};
    std::memcpy(&h[0], "RIFF", 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 18);
    put16(&h[20], 1);
    put16(&h[22], channels);
    put32(&h[24], intrate);
    put32(&h[28], intrate * channels * bytespersample);
    put16(&h[32], channels * bytespersample);
    put16(&h[34], 8 * bytespersample);
    std::memcpy(&h[38], "data", 4);
    write(h.data(), h.size());
}

void Tsoundoutputdiskwav::write(const void* data, size_t size)
{
    if (std::fwrite(data, 1, size, file) != size)
        throw tsounderror("failed to write file " + filename);
}

void Tsoundoutputdiskwav::writepage(const uint8_t* buffer) { writepart(buffer, pagesize); }

void Tsoundoutputdiskwav::writepart(const uint8_t* buffer, int32_t frames)
{
    if (active && frames > 0)
        write(buffer, static_cast<size_t>(frames) * static_cast<size_t>(channels * bytespersample));
}

void Tsoundoutputdiskwav::shutdown()
{
    if (!active)
        return;
    if (file) {
        finishheader();
        std::fclose(file);
        file = nullptr;
    }
    Tsoundoutput::shutdown();
}

// Best effort: shutdown also runs from the destructor, so it must not throw.
void Tsoundoutputdiskwav::finishheader()
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return;
    long size = std::ftell(file);
    if (size < headersize)
        return;
    uint8_t field[4];
    put32(field, static_cast<uint32_t>(size - 8));
    if (std::fseek(file, 4, SEEK_SET) == 0)
        std::fwrite(field, 1, 4, file);
    put32(field, static_cast<uint32_t>(size - headersize));
    if (std::fseek(file, 42, SEEK_SET) == 0)
        std::fwrite(field, 1, 4, file);
}

const char* Tsoundoutputdiskwav::classname() const { return "Tsoundoutputdiskwav"; }
