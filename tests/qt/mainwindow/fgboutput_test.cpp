/*
 * Checks how the main window picks and reports its graphics output. failingopengl takes over the
 * name "opengl" and throws in init. As a result, requests for it, unknown names and "auto" all end
 * on dib, and only DDrawWarning turns that fallback into a message. The tests also check the
 * system-info text, the LCD-off picture shown while idle, and that rebuilding the output keeps the
 * last frame. shown() reads the picture from the child widget named "dibview".
 */
#include "platform/qt/mainwindow/fgbmenu.h"
#include "platform/qt/picture/gfxwrapdib.h"
#include "tests/qt/fgbfixture.h"
#include "video/gfxchooser.h"

namespace {

// Stands in for OpenGL on a system without it.
class failingopengl : public tgfxwrap {
public:
    // Using the name "opengl" makes a request for opengl build this class.
    std::string name() const override { return "opengl"; }
    bool canuse(bool fullscreen) const override { return !fullscreen; }
    void setscreensize(int w, int h) override { surfacewidth = w, surfaceheight = h; }
    // Throwing from init is what sends the window to its dib fallback.
    void init() override { throw std::runtime_error("no OpenGL here"); }
};

class outputtest : public fgbtest {
protected:
    testfgb& openwithoutopengl()
    {
        testfgb& w = open();
        // The window registered the real back ends; this one takes over the name.
        registeroutput([] { return std::make_unique<failingopengl>(); });
        return w;
    }

    // The picture the dib view shows now.
    QImage shown()
    {
        // Returns a null QImage when no widget named "dibview" is a tdibview.
        auto* view = dynamic_cast<tdibview*>(window->findChild<QWidget*>("dibview"));
        return view ? view->picture() : QImage();
    }
};

TEST_F(outputtest, BackEndsThatCannotStartFallBackToDib)
{
    struct outcase {
        const char* requested;
        const char* chosen;
    };
    // Every request except "null" ends on dib: the failing opengl, an unknown name and "auto"
    // alike.
    const outcase cases[] = {
        {"dib", "dib"}, {"opengl", "dib"}, {"OpenGL", "dib"}, {"auto", "dib"}, {"nonsense", "dib"}, {"null", "null"},
    };
    testfgb& w = openwithoutopengl();
    for (const outcase& c : cases) {
        SCOPED_TRACE(c.requested);
        activesettings.GfxOut = c.requested;
        // applywindowmode rebuilds the output, and the rebuild reads GfxOut afresh.
        w.applywindowmode(2);
        EXPECT_EQ(w.outputname(), c.chosen);
    }
    EXPECT_TRUE(w.messages.empty()) << "no warnings unless asked for";
}

TEST_F(outputtest, TheFallbackIsReportedWhenAskedFor)
{
    settings.DDrawWarning = true;
    testfgb& w = openwithoutopengl();
    activesettings.GfxOut = "opengl";
    w.applywindowmode(2);

    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], "error: graphics output \"opengl\" could not be started, using \"dib\"");
}

TEST_F(outputtest, SystemInfoNamesTheOutputInUse)
{
    testfgb& w = open();
    trigger("graphicsinfo1");
    ASSERT_EQ(w.messages.size(), 1u);
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix; lines in the text are
    // separated by \r.
    EXPECT_EQ(w.messages[0].rfind("system info: graphics output: dib\rvsync mode: No\r", 0), 0u)
        << w.messages[0];
    EXPECT_NE(w.messages[0].find("\rbpp: 32\r\rsound disabled"), std::string::npos) << w.messages[0];
}

TEST_F(outputtest, SystemInfoNamesTheSoundOutputsInUse)
{
    settings.WaveOut = true;
    settings.WavFilename = dir.file("take.wav");
    testfgb& w = open();
    activesettings.WavFileOut = true;
    // Sound is started so system info has outputs to list, and it is stopped again once the text
    // is taken.
    w.loop().soundstart(true);
    trigger("graphicsinfo1");
    w.loop().soundstart(false);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_NE(w.messages[0].find("\r\rsound output: tsoundoutputsdl, Tsoundoutputdiskwav\r"), std::string::npos)
        << w.messages[0];
}

TEST_F(outputtest, WhileIdleTheSwitchedOffLcdIsShown)
{
    settings.Doubler = 1;
    testfgb& w = open();
    QImage picture = shown();

    ASSERT_EQ(picture.size(), QSize(320, 288)) << "through the doubler";
    // pal holds red in the low byte, so the bytes are swapped into qRgb order: 0x00102030 becomes
    // qRgb(0x30, 0x20, 0x10).
    uint32_t off = w.video().sink()->pal[1];  // the LCD-off colour, red in the low byte
    QRgb expected = qRgb(off & 0xFF, (off >> 8) & 0xFF, (off >> 16) & 0xFF);
    // Sampling every seventh pixel in both directions still covers the whole 320 x 288 picture.
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            ASSERT_EQ(picture.pixel(x, y), expected) << x << "," << y;
}

TEST_F(outputtest, ARebuiltOutputStartsWithTheLastPicture)
{
    testfgb& w = open();
    w.loadrom(writerom("game.gb", "GAME"), false, false);
    tgb& machine = w.loop().machine;
    machine.reset();
    // Frames as the loop shows them, until the boot picture has something on it.
    for (int i = 0; i < 30; ++i) {
        machine.runframe();
        w.video().frameend();
        machine.draw->present();
    }
    QImage before = shown();
    ASSERT_NE(before.pixel(0, 0), qRgb(0, 0, 0)) << "a fresh surface would be black";

    w.applywindowmode(2);

    EXPECT_EQ(shown(), before);
}

}  // namespace
