#include "link/gblinkbase.h"

bool tgblinkbase::islinked() { return false; }
void tgblinkbase::setspeed(int shift) { speed = static_cast<uint8_t>(shift); }
void tgblinkbase::setactive(bool) {}
void tgblinkbase::setpaused(bool on) { paused = on; }
bool tgblinkbase::isconnected() { return false; }
int tgblinkbase::bittime() { return 0; }
void tgblinkbase::idletick() {}
void tgblinkbase::sendjoypad(int, int, bool) {}
void tgblinkbase::starttransfer(uint8_t, bool, bool) {}
void tgblinkbase::canceltransfer() {}
bool tgblinkbase::dataarrived() { return false; }
int tgblinkbase::shiftbit() { return 1; }
void tgblinkbase::resetlink() {}
