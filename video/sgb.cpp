#include "video/sgb.h"

void tsgb::joypadwrite(uint8_t, uint8_t) {}
void tsgb::linecapture(int) {}
void tsgb::resetsgb() { sgb_joypad_max = 0; sgb_joypad_current = 0; }
void tsgb::setmask(int) {}
