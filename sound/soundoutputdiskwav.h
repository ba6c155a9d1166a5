#pragma once
#include <cstdio>
#include <string>

#include "sound/soundoutput.h"

// Records pages to a PCM WAV file. The sizes in the header are filled in by
// shutdown; a file left behind by a crash keeps zero sizes.
class Tsoundoutputdiskwav : public Tsoundoutput {
public:
    ~Tsoundoutputdiskwav() override;

    void writepage(const uint8_t* buffer) override;
    void writepart(const uint8_t* buffer, int32_t frames) override;
    bool init() override;
    void shutdown() override;
    const char* classname() const override;

    std::string filename = "sample.wav";

private:
    void writeheader();
    void write(const void* data, size_t size);
    void finishheader();

    std::FILE* file = nullptr;
};
