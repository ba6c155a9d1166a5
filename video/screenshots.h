#pragma once
#include <string>

class tgfxoutpal;

// Numbered screenshots "rux00001.png", "rux00002.png", ... (or ".bmp") in one
// folder. The first shot of a run continues after the highest number already
// there, in either format, so switching formats never reuses a number.
class tscreenshots {
public:
    explicit tscreenshots(std::string folder);

    // Writes the sink's current picture to the next file and returns the
    // counter after the increase (one more than the number just written).
    // Write errors throw ("cannot write file").
    int save(tgfxoutpal& sink, bool png);

    const std::string& folder() const { return where; }
    const std::string& lastfile() const { return last; }
    int counter = 0;  // the next number; 0 until the first shot

private:
    void start();

    std::string where;
    std::string last;
};

// The program's screenshots, in "scrnshot" beside the settings file.
tscreenshots& screenshots();
// screenshots().save(sink) in the format the ScreenshotPNG setting names.
int savescreenshot(tgfxoutpal& sink);

// File name of screenshot n: "rux" and at least five digits, ".png" or ".bmp".
std::string screenshotname(int n, bool png);
