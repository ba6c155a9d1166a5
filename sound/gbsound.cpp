#include "sound/gbsound.h"

void tgbsound::startoutput() {}
void tgbsound::catchup() { pendingunits = 0; }
void tgbsound::clearunderrun() {}
void tgbsound::trigger(int) {}

uint8_t tgbsound::readreg(int offset) { return regs[offset & 0x2F]; }
void tgbsound::writereg(int offset, uint8_t value) { catchup(); regs[offset & 0x2F] = value; }
uint8_t tgbsound::readwave(int index) { return wavecpu[index & 15]; }
void tgbsound::writewave(int index, uint8_t value) { wavecpu[index & 15] = waveplay[index & 15] = value; }
void tgbsound::framestep(int32_t step) { fsstep = step; }
void tgbsound::reset() { pendingunits = 0; }
