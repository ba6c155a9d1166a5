#include "frontend/windowlayout.h"

#include <gtest/gtest.h>

namespace {

const tframepicture none = framepicture(0, 0, 0, 0);
const tframepicture sgbborder = framepicture(256, 224, 48, 40);

TEST(windowlayout, DraggedSizesSnapOnlyWhenWithin20Pixels) {
  struct snapcase {
    int value, step, expected;
  };
  const snapcase cases[] = {
    {339, 160, 320}, {341, 160, 341}, {300, 160, 300}, {301, 160, 320}, {470, 160, 480},
    {281, 144, 288}, {500, 256, 512}, {5, 160, 5},
  };
  for (const snapcase& c : cases)
    EXPECT_EQ(snapdimension(c.value, c.step), c.expected) << c.value << " by " << c.step;
}

TEST(windowlayout, AWindowTiledToTheWholeScreenWidthIsNotSnapped) {
  const int screenw = 970, screenh = 768;
  EXPECT_EQ(snapclientsize({970, 700}, 730, none, screenw, screenh).width, 970);
  // Not tall enough to be the window manager's doing: snapped.
  EXPECT_EQ(snapclientsize({970, 500}, 530, none, screenw, screenh).width, 960);
  EXPECT_EQ(snapclientsize({965, 700}, 730, none, screenw, screenh).width, 960);
}

TEST(windowlayout, WithTheSgbBorderTwoTimesPutsTheScreenInsideTheDoubledBorder) {
  tsize client = clientsizefor(sgbborder, 320, 288);
  EXPECT_EQ(client.width, 512);
  EXPECT_EQ(client.height, 448);
  tsize screen = screensize(client.width, client.height, sgbborder);
  EXPECT_EQ(screen.width, 320);
  EXPECT_EQ(screen.height, 288);
  EXPECT_EQ(placescreen(client.width, client.height, sgbborder, screen), (trect{96, 80, 320, 288}));
}

TEST(windowlayout, ScreenOfFixedSizeIsCentredInALargerArea) {
  EXPECT_EQ(placescreen(1024, 768, none, {320, 288}), (trect{352, 240, 320, 288}));
}

TEST(windowlayout, PicturesSmallerThanTheScreenCountAsNone) {
  tframepicture small = framepicture(100, 100, 0, 0);
  EXPECT_EQ(small.width, 160);
  EXPECT_EQ(small.height, 144);
}

TEST(windowlayout, OnlyExactSizesUpToFourTimesAreChecked) {
  EXPECT_EQ(checkedsizeitem(160, 144), 1);
  EXPECT_EQ(checkedsizeitem(640, 576), 4);
  EXPECT_EQ(checkedsizeitem(800, 720), 0);
  EXPECT_EQ(checkedsizeitem(320, 289), 0);
  EXPECT_EQ(checkedsizeitem(480, 288), 0);
}

TEST(windowlayout, WindowsAreCentredOnTheirSavedPlaceAndKeptOnScreen) {
  struct placecase {
    int cx, cy, w, h;
    tpoint expected;
  };
  const placecase cases[] = {
    {0, 0, 320, 288, {352, 240}},        // no saved place: the middle of the screen
    {500, 400, 320, 288, {340, 256}},    // centred on the saved place
    {50, 50, 320, 288, {0, 0}},          // never off the left or top edge
    {1020, 400, 320, 288, {844, 256}},   // centre at most 20 pixels from the right edge
    {500, 760, 320, 288, {340, 616}},    // nothing holds the bottom edge
  };
  for (const placecase& c : cases) {
    tpoint at = windowposition(c.cx, c.cy, c.w, c.h, 1024, 768);
    EXPECT_EQ(at.x, c.expected.x) << c.cx << "," << c.cy;
    EXPECT_EQ(at.y, c.expected.y) << c.cx << "," << c.cy;
  }
}

}  // namespace
