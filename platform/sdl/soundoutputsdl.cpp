#include "platform/sdl/soundoutputsdl.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Outputs between init and shutdown; touched on the main thread only.
std::vector<tsoundoutputsdl*>& running()
{
    static std::vector<tsoundoutputsdl*> outputs;
    return outputs;
}

std::string sdlerror(const char* call) { return std::string(call) + " failed: " + SDL_GetError(); }

}  // namespace

tsoundoutputsdl::~tsoundoutputsdl() { shutdown(); }

bool tsoundoutputsdl::pacesoutput() { return true; }

bool tsoundoutputsdl::init()
{
    Tsoundoutput::init();
    if (pagecount < 1 || pagesize < 1)
        fail("wrong number of pages or wrong page size");
    if (bytespersample != 1 && bytespersample != 2)
        fail("wrong sample size");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        fail(sdlerror("SDL_InitSubSystem"));
    subsystem = true;
    ring.setup(pagecount, pagebytes(), bytespersample == 1 ? 128 : 0);
    opendevice();
    running().push_back(this);
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// No format changes are allowed: SDL converts and rebuffers if the
// hardware wants something else, so our pages keep their layout.
void tsoundoutputsdl::opendevice()
{
    SDL_AudioSpec want{};
    want.freq = intrate;
    want.format = bytespersample == 1 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    // The device's own buffer: one page, as long as SDL's field can say so.
    want.samples = static_cast<Uint16>(std::min(pagesize, 32768));
    want.callback = audiocallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        fail(sdlerror("SDL_OpenAudioDevice"));
}

void tsoundoutputsdl::audiocallback(void* self, uint8_t* stream, int len)
{
    static_cast<tsoundoutputsdl*>(self)->ring.read(stream, len);
}

void tsoundoutputsdl::writepage(const uint8_t* buffer)
{
    if (active && !ring.write(buffer))
        ++droppedpages;
}

void tsoundoutputsdl::pump()
{
    if (!active)
        return;
    int32_t n = ring.takeconsumed(pagecount);
    for (int32_t i = 0; i < n && active && pagecallback; ++i)
        pagecallback();
}

void tsoundoutputsdl::pumpall()
{
    // A page callback may stop an output, so walk a copy and skip the
    // ones that left.
    std::vector<tsoundoutputsdl*> outputs = running();
    for (tsoundoutputsdl* output : outputs)
        if (std::find(running().begin(), running().end(), output) != running().end())
            output->pump();
}

void tsoundoutputsdl::shutdown()
{
    if (!active)
        return;
    if (device) {
        SDL_CloseAudioDevice(device);  // waits for a running callback
        device = 0;
    }
    std::erase(running(), this);
    if (subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem = false;
    }
    Tsoundoutput::shutdown();
}

const char* tsoundoutputsdl::classname() const { return "tsoundoutputsdl"; }
