/*
 * Builds the CR-ended texts of the System info and About boxes from a filled-in tsysteminfo;
 * graphicslines supplies the graphics part of the System info text.
 */
#include "frontend/infotexts.h"

#include "frontend/vsyncstate.h"

namespace {

const char* yesno(bool b) { return b ? "Yes" : "No"; }

std::string graphicslines(const tsysteminfo& info) {
  // With no wrapped chain, none of the vsync or mode details are reported: only this one line,
  // with no CR.
  if (!info.wrapped) return "not using gfxwrap";
  std::string text = "graphics output: " + info.outputname + "\r";
  text += std::string("vsync mode: ") + yesno(info.vsyncok) + "\r";
  // Exactly one vsync detail line follows: the timed flag when vsync works, otherwise the failure
  // reason as tvsyncstate words it.
  if (info.vsyncok)
    text += std::string("vsync timed mode: ") + yesno(info.vsynctimed) + "\r";
  else
    text += std::string("vsync failure reason: ") + tvsyncstate::reasontext(info.vsyncreason) + "\r";
  text += std::string("fullscreen mode: ") + yesno(info.fullscreen) + "\r";
  text += "bpp: " + std::to_string(info.bpp) + "\r";
  return text;
}

}  // namespace

std::string systeminfotext(const tsysteminfo& info) {
  // The extra CR leaves a blank line between the graphics and sound parts; the text ends without a
  // CR only when sound is off.
  std::string text = graphicslines(info) + "\r";
  if (info.soundon) return text + "sound output: " + info.soundclass + "\r";
  return text + "sound disabled";
}

std::string abouttext() {
  return std::string("rux\r") + "version " + RUX_VERSION + "\r" +
         "made by the rux developers\r"
         "see README.md for the project's home and contact\r"
         "\r"
         "emulator for the Gameboy and Gameboy Color\r"
         "Gameboy is a trademark of Nintendo.\r"
         "\r"
         "RUX is not affiliated with Nintendo.\r"
         "\r"
         "default keys: A S Enter Shift arrows";
}
