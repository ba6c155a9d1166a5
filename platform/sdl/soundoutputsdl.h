#pragma once
#include <cstdint>

#include "platform/sdl/soundring.h"
#include "sound/soundoutput.h"

// The sound device: an SDL2 audio device playing a ring of `pagecount`
// pages. SDL's audio thread only copies finished pages out and counts the
// ones it used up; pump(), called from the GUI thread's message processing,
// asks the producer for one new page per used-up page, so pages are made on
// the main thread only.
class tsoundoutputsdl : public Tsoundoutput {
public:
    ~tsoundoutputsdl() override;

    bool pacesoutput() override;
    void writepage(const uint8_t* buffer) override;
    bool init() override;
    void shutdown() override;
    const char* classname() const override;

    // Main thread: pagecallback once per page the device has used up since
    // the last call, at most pagecount times.
    void pump();
    // pump() for every running device output.
    static void pumpall();

    int64_t droppedpages = 0;  // pushed while the ring was full

private:
    static void audiocallback(void* self, uint8_t* stream, int len);
    void opendevice();

    tsoundring ring;
    uint32_t device = 0;
    bool subsystem = false;
};
