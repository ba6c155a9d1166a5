#pragma once
#include <memory>

#include "video/bitmap.h"

struct settingsblock;
class tgfxoutpal;
class tgfxoutpalwrapped;

// The picture shown around the 160 x 144 screen and where the screen sits
// in it. picture is nullptr for none.
struct tborderchoice {
    const tbitmap* picture = nullptr;
    int x = 0, y = 0;
};

// The SGB border (screen at 48, 40) in SGB mode, else the background
// picture for Border 2 and 3, placed by findscreenrect.
tborderchoice chooseborder(const settingsblock& s, bool sgbmode, const tbitmap* sgbborder,
                           const tbitmap* background);

// The picture named by Background (or BackgroundGBC for colour pictures,
// when set), relative to the program's folder; nullptr when Border does not
// ask for one or the file cannot be loaded.
std::unique_ptr<tbitmap> loadbackground(const settingsblock& s, bool colour);

struct tscreenpos {
    int x = 0, y = 0;
};

// Where the screen goes in a background picture: a 160 x 144 area of one
// colour near the middle column, as low as possible; centred otherwise.
tscreenpos findscreenrect(const tbitmap& picture);

// Paints the picture over the whole full-screen output, leaving the screen
// area at (x, y) of the picture alone, and moves the sink's picture there.
// Does nothing in a window.
void paintborder(tgfxoutpalwrapped& sink, const tbitmap& picture, int x, int y, bool sgbpicture);

// The picture with the screen (any bitmap) placed at (x, y) in it: a
// 32-bit bitmap of the picture's size.
tbitmap framedpicture(const tbitmap& picture, const tbitmap& screen, int x, int y);

// Draws a picture saved with copytobitmap back into the sink.
void restorepicture(const tbitmap& bitmap, tgfxoutpal& sink);
