#include "video/gbdraw.h"

void tgbdraw::linestart(int) {}
void tgbdraw::present() {}
void tgbdraw::drawlcdoff() {}
void tgbdraw::invalidate() {}
void tgbdraw::init() {}
void tgbdraw::framebegin() {}
void tgbdraw::frameend() {}
void tgbdraw::drawline(int) {}
void tgbdraw::vramwrite(int, int) {}
void tgbdraw::oamwrite(int) {}
void tgbdraw::palwrite(int) {}
