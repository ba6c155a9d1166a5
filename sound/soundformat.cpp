#include "sound/soundformat.h"

#include <cmath>

#include "base/settings.h"

void setsoundformat(Tsoundoutput& output, const settingsblock& s)
{
    output.samplerate = s.Samplerate;
    output.channels = 2;
    output.bytespersample = s.EightBits ? 1 : 2;
    output.setpagecount(4);
    int32_t pages = s.SoundBufSize > 0 ? s.SoundBufSize : 50;
    output.setpagesize(static_cast<int32_t>(std::lround(s.Samplerate / pages)));
}
