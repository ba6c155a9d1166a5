#pragma once

// The arithmetic of the main window's layout, apart from any window system:
// where the 160 x 144 screen goes in the client area, how big the window is
// made for a given screen size, and how a size the user drags is snapped.

// The picture around the screen as the layout uses it: its size, at least
// 160 x 144 (exactly that without a picture), and the screen's position in
// it ((0, 0) without one).
struct tframepicture {
  int width = 160, height = 144;
  int x = 0, y = 0;
};
// From the picture shown (width 0: none).
tframepicture framepicture(int width, int height, int x, int y);

struct tsize {
  int width = 0, height = 0;
};

struct trect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const trect&) const = default;
};

// The screen's size when it fills the client area the way the picture
// scales: client x 160 / picture width, likewise for the height.
tsize screensize(int clientwidth, int clientheight, const tframepicture& p);
// The screen of `screen` size placed in the client area: the scaled
// picture centred, the screen at its place in it.
trect placescreen(int clientwidth, int clientheight, const tframepicture& p, tsize screen);
// The client area for a screen of width x height (the Width and Height
// settings) with the picture around it.
tsize clientsizefor(const tframepicture& p, int width, int height);

// Top-left corner of a window of outer size w x h centred on (centrex,
// centrey) (0: the middle of the screen), kept on a screen of size screenw
// x screenh: never off the left or top edge, and its centre at least 20
// pixels from the right edge.
struct tpoint {
  int x = 0, y = 0;
};
tpoint windowposition(int centrex, int centrey, int w, int h, int screenw, int screenh);

// A client size dragged by the user, snapped to whole multiples of the
// picture when within 20 pixels of one. A window dragged to the screen's
// full width and (almost) full height is left alone, so that the window
// manager's own tiling sizes stick.
tsize snapclientsize(tsize proposed, int outerheight, const tframepicture& p, int screenw, int screenh);
// Nearest multiple of `step` when less than 20 away, else `value`.
int snapdimension(int value, int step);

// Which of "1x1" to "4x4" is the screen's current size (n for 160n x 144n),
// 0 for none.
int checkedsizeitem(int screenwidth, int screenheight);
