/*
 * Passes the link's events on: serial state is cleared and its timer replanned, peer buttons set
 * the first player's joypad bits, and messages go to whichever hooks are set.
 */
#include "frontend/linkhost.h"

void tlinkhost::linkserialreset() {
  // The serial tick's period follows the link's bit time.
  machine.serialbits = 0;
  machine.serialhalf = 0;
  machine.timerinvalidate();
}

// Only the low three bits pick the button, so button 9 acts as button 1.
void tlinkhost::linkjoypad(int button, bool pressed) { machine.setjoybit(0, button & 7, pressed); }

void tlinkhost::linkchanged() {
  if (changed) changed();
}

void tlinkhost::linkerror(const std::string& text, const std::string& caption) {
  if (error) error(text, caption);
}

void tlinkhost::linknotice(const std::string& text) {
  if (notice) notice(text);
}
