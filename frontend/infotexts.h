#pragma once
#include <cstdint>
#include <string>

// What the "System info" box reports.
struct tsysteminfo {
  bool wrapped = false;  // the renderer draws through a wrapped output chain
  std::string outputname;
  bool vsyncok = false;
  bool vsynctimed = false;
  int32_t vsyncreason = 0;
  bool fullscreen = false;
  int bpp = 0;
  bool soundon = false;
  std::string soundclass;
};

// The texts of the information boxes, lines ended by CR as message boxes
// have always been given them.
std::string systeminfotext(const tsysteminfo& info);
std::string abouttext();
