#pragma once
#include "sound/soundoutput.h"

// Takes every page and throws it away: the sound is synthesised exactly as
// for a real output, which is what a speed measurement wants. It does not
// pace, so the producer pushes each page as soon as it is full.
class tsoundoutputnull : public Tsoundoutput {
public:
    void writepage(const uint8_t* buffer) override;
    const char* classname() const override;

    int64_t pageswritten = 0;  // pages taken while active
};
