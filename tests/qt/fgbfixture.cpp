/*
 * Gives each window test a fresh settings file and a temporary folder of ROMs and pictures. The
 * constructor deletes any old settings file and starts from defaults, open() writes `settings` and
 * starts a testfgb on them, and the destructor closes the window before it deletes the file. The
 * ROM helpers build or edit 32 KiB images with logo, title, type and both checksums. settle() runs
 * the Qt event loop for a while, so timers and posted work finish before a test checks anything.
 */
#include "tests/qt/fgbfixture.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/gb.h"
#include "video/bitmap.h"
#include "video/imagefile.h"

namespace {

// Enough rounds for a 1 ms timer to come due several times.
constexpr int settlerounds = 8;

void writebytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT returns from this void helper on failure, so nothing is written or closed.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

fgbtest::fgbtest()
{
    // A file left by an earlier run would otherwise be read by the next window.
    std::remove(settingspath().c_str());
    setdefaults(settings);
    // The picture uses "dib" and sound is off, so the tests open no real audio device.
    settings.GfxOut = "dib";
    settings.WaveOut = false;
}

fgbtest::~fgbtest()
{
    window.reset();
    std::remove(settingspath().c_str());
}

testfgb& fgbtest::open(const std::string& firstarg)
{
    writesettingsto(settingspath(), settings);
    window = std::make_unique<testfgb>();
    window->dialogpath = dialogpath;
    window->startup(firstarg);
    settle();
    return *window;
}

namespace {

// Both header checksums, so a patch may change header bytes too.
void setchecksums(std::vector<uint8_t>& image)
{
    uint8_t check = 0;
    // Header checksum: starting at 0, each byte from 0x134 to 0x14C is subtracted along with 1,
    // and the low byte of the result is kept.
    for (int i = 0x134; i <= 0x14C; ++i)
        check = static_cast<uint8_t>(check - image[i] - 1);
    image[0x14D] = check;
    // The global checksum bytes are zeroed first because the sum of all bytes must not count them.
    image[0x14E] = image[0x14F] = 0;
    uint16_t sum = 0;
    for (uint8_t b : image)
        sum = static_cast<uint16_t>(sum + b);
    // The 16-bit sum of all 32 KiB is stored with its high byte first.
    image[0x14E] = static_cast<uint8_t>(sum >> 8);
    image[0x14F] = static_cast<uint8_t>(sum);
}

}  // namespace

void patchromfile(const std::string& path, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& runs)
{
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> image(0x8000);
    // The file has to hold at least 32 KiB, or the test stops here.
    ASSERT_EQ(std::fread(image.data(), 1, image.size(), f), image.size());
    for (const auto& [at, bytes] : runs)
        std::copy(bytes.begin(), bytes.end(), image.begin() + at);
    setchecksums(image);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
}

std::string fgbtest::writerom(const std::string& name, const std::string& title, bool colour, uint8_t type,
                              uint8_t ramcode)
{
    std::vector<uint8_t> image(0x8000, 0);
    // The entry point jumps to itself, so the program just waits.
    image[0x100] = 0x18;  // JR -2: idles
    image[0x101] = 0xFE;
    std::memcpy(&image[0x104], gbheaderlogo(), 48);
    std::memcpy(&image[0x134], title.data(), std::min<size_t>(title.size(), 11));
    // 0x80 at 0x143 marks a Game Boy Color program.
    if (colour)
        image[0x143] = 0x80;
    image[0x147] = type;
    image[0x149] = ramcode;
    uint8_t check = 0;
    for (int i = 0x134; i <= 0x14C; ++i)
        check = static_cast<uint8_t>(check - image[i] - 1);
    image[0x14D] = check;
    setchecksums(image);
    std::string path = dir.file(name);
    writebytes(path, image);
    return path;
}

std::string fgbtest::writepicture(const std::string& name, int w, int h)
{
    tbitmap picture(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setrgb(x, y, 0x336699);
    std::string path = dir.file(name);
    savebmp(picture, path);
    return path;
}

QAction* fgbtest::action(const char* name) { return window->findChild<QAction*>(name); }

void fgbtest::trigger(const char* name)
{
    QAction* a = action(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    settle();
}

void fgbtest::settle()
{
    // The start timer's interval is 1 ms: each round lets it come due.
    for (int i = 0; i < settlerounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Sleeps 2 ms each round, so timers come due between the event passes.
        QThread::msleep(2);
    }
}

void flagsgb(const std::string& path)
{
    std::vector<char> image;
    {
        std::ifstream in(path, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The Super Game Boy flag (0x03) and old licensee code 0x33; then only the header checksum is
    // recomputed.
    image[0x146] = 0x03;
    image[0x14B] = 0x33;
    uint8_t check = 0;
    for (int i = 0x134; i <= 0x14C; ++i)
        check = static_cast<uint8_t>(check - static_cast<uint8_t>(image[i]) - 1);
    image[0x14D] = static_cast<char>(check);
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
}
