#pragma once
#include "sound/soundoutput.h"

struct settingsblock;

// The format every front end gives its sound output: Samplerate, stereo,
// 8 or 16 bits by "8Bits", four pages of Samplerate / SoundBufSize frames
// (882 at 44100 Hz and 50 pages a second).
void setsoundformat(Tsoundoutput& output, const settingsblock& s);
