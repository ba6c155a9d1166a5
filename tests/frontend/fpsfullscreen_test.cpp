#include "frontend/fpsfullscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 32-bit surface filled with a colour the overlay never writes.
struct surface32 {
  surface32(int w, int h) : bytes(static_cast<size_t>(w) * h * 4, 0x55) {
    view = {bytes.data(), w * 4, w, h, 4};
  }
  char at(int x, int y) const {
    uint8_t b = bytes[(static_cast<size_t>(y) * view.width + x) * 4];
    return b == 0xFF ? '#' : b == 0x00 ? '.' : ' ';
  }
  std::vector<uint8_t> bytes;
  tsurfaceview view;
};

TEST(FpsOverlay, DrawsTheTextScaledForTheGivenFrames) {
  surface32 surface(64, 32);
  tfpsfullscreen overlay;
  overlay.settext("1/", 8, 8, 2);
  overlay.draw(surface.view, 2);
  // The top of "1" is one font pixel at column 2: output columns 12-13.
  std::string top;
  for (int x = 8; x < 20; ++x) top += surface.at(x, 8);
  EXPECT_EQ(top, "....##......");
  EXPECT_EQ(surface.at(8, 9), '.');
  EXPECT_EQ(surface.at(7, 8), ' ');    // left of the text untouched
  EXPECT_EQ(surface.at(8, 8 + 16), ' ');  // below it too
  // "/" starts with its pixel at column 4 of the second glyph.
  EXPECT_EQ(surface.at(8 + 12 + 8, 8), '#');
  EXPECT_EQ(overlay.framesleft(), 1);

  overlay.draw(surface.view, 2);
  EXPECT_EQ(overlay.framesleft(), 0);
  surface.bytes.assign(surface.bytes.size(), 0x55);
  overlay.draw(surface.view, 2);
  EXPECT_EQ(surface.at(12, 8), ' ');
}

TEST(FpsOverlay, ClipsAtTheSurfaceEdge) {
  // The view is the top-left 10 x 6 of a 12 x 8 buffer; the rest must stay.
  surface32 buffer(12, 8);
  tsurfaceview view = buffer.view;
  view.width = 10;
  view.height = 6;
  tfpsfullscreen overlay;
  overlay.settext("88/88", 4, 2, 1);
  overlay.draw(view, 3);
  EXPECT_NE(buffer.at(9, 5), ' ');
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x)
      if (x >= 10 || y >= 6) {
        EXPECT_EQ(buffer.at(x, y), ' ') << x << "," << y;
      }
}

}  // namespace
