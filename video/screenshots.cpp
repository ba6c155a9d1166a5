/*
 * Numbers screenshot files and writes them. The first save scans the folder for the highest number
 * already used. Each save then copies the sink's picture into a bitmap and writes it as PNG or BMP
 * under the next name. One shared instance, built on first use, serves savescreenshot, which takes
 * the format from the settings.
 */
#include "video/screenshots.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "base/files.h"
#include "base/settings.h"
#include "video/bitmap.h"
#include "video/gfxoutpal.h"
#include "video/imagefile.h"

namespace fs = std::filesystem;

namespace {

// Only the characters of s are lowered, so the prefix has to be given in lower case; a string
// shorter than the prefix never matches.
bool startsnocase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool endsnocase(const std::string& s, const char* suffix) {
    std::string tail(suffix);
    if (s.size() < tail.size()) return false;
    return startsnocase(s.substr(s.size() - tail.size()), suffix);
}

// The number in "rux<number>.<anything>", or -1 when there is none.
int shotnumber(const std::string& name) {
    if (!startsnocase(name, "rux") || !(endsnocase(name, ".bmp") || endsnocase(name, ".png"))) return -1;
    // The first dot after "rux" ends the digits, so "rux12.old.png" gives 12 and "RUX00042.PNG"
    // gives 42.
    const size_t dot = name.find('.', 3);
    const char* first = name.data() + 3;
    const char* last = name.data() + dot;
    if (first == last || !std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    int n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    // INT32_MAX is refused so that highest + 1 in start cannot overflow.
    if (ec != std::errc() || end != last || n == INT32_MAX) return -1;
    return n;
}

}  // namespace

std::string screenshotname(int n, bool png) {
    char buf[32];
    // %05d pads to five digits and grows past them: 42 gives "rux00042", 123456 gives "rux123456".
    std::snprintf(buf, sizeof buf, "rux%05d.%s", n, png ? "png" : "bmp");
    return buf;
}

tscreenshots::tscreenshots(std::string folder) : where(std::move(folder)) {}

void tscreenshots::start() {
    std::error_code ec;
    fs::create_directories(where, ec);
    int highest = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(where, ec)) {
        if (!e.is_regular_file(ec)) continue;
        highest = std::max(highest, shotnumber(e.path().filename().string()));
    }
    counter = highest + 1;
}

int tscreenshots::save(tgfxoutpal& sink, bool png) {
    // counter is 0 only until start sets it to at least 1, so the folder scan runs once, on the
    // first save.
    if (counter == 0) start();
    tbitmap picture;
    sink.copytobitmap(picture);
    last = (fs::path(where) / screenshotname(counter, png)).string();
    if (png)
        savepng(picture, last);
    else
        savebmp(picture, last);
    return ++counter;
}

tscreenshots& screenshots() {
    static tscreenshots shots(absolutepath("scrnshot"));
    return shots;
}

int savescreenshot(tgfxoutpal& sink) { return screenshots().save(sink, activesettings.ScreenshotPNG); }
