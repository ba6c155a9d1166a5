// The main window's picture: building the output chain for the chosen back
// end, keeping the picture across rebuilds, and the border around it.
#include <QPainter>

#include "base/settings.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/picture/qtoutputs.h"
#include "video/gfxchooser.h"
#include "video/gfxwrapnull.h"
#include "video/videosettings.h"

namespace {

constexpr int lcdwidth = 160, lcdheight = 144;

std::unique_ptr<tgfxoutpalwrapped> makesink(std::unique_ptr<tgfxwrap> output)
{
    auto sink = std::make_unique<tgfxoutpalwrapped>(std::move(output));
    sink->setscreensize(lcdwidth, lcdheight);
    sink->initformat();
    // Left locked after a frame for the overlays; the loop unlocks it.
    sink->keeplocked = true;
    return sink;
}

std::unique_ptr<tgfxwrap> nulloutput()
{
    auto output = std::make_unique<tgfxwrapnull>();
    output->setscreensize(lcdwidth, lcdheight);
    output->init();
    return output;
}

}  // namespace

// The renderer needs a sink before the machine's first reset, which comes
// before the window has a place to show pictures in.
void Tfgb::attachnullsink()
{
    picture.attach(makesink(nulloutput()));
    renderer.gfxout = picture.sink();
}

void Tfgb::releaseoutput()
{
    tgfxoutpalwrapped* sink = picture.sink();
    if (!sink)
        return;
    if (mainloop.hascart())
        sink->copytobitmap(lastpicture);
    renderer.gfxout = nullptr;
    picture.detach();
}

void Tfgb::createoutput()
{
    tgfxchoice choice = choicefromsettings(activesettings, exclusive, false);
    choice.waitvblank = mainloop.wantvsync();
    std::unique_ptr<tgfxwrap> output = selectoutput(choice);
    if (!output) {
        // Only when even the fallback cannot start: run on without a picture.
        outputproblem = "no graphics output could be started";
        output = nulloutput();
    }
    warnfallback(output->name());
    if (!output->fullscreen)
        exclusive = false;
    bool canwait = output->vsyncactive();
    output = addstages(std::move(output), activesettings.Doubler, activesettings.Blend);
    picture.attach(makesink(std::move(output)));
    renderer.gfxout = picture.sink();
    applycolorsettings(renderer, activesettings);
    renderer.init();
    if (mainloop.machine.sgbmode) {
        // The new sink gets the SGB colours.
        sgb.defaultpals();
        sgb.update();
    }
    mainloop.setvideo(&picture);
    mainloop.outputcreated(canwait);
    showidlepicture();
}

// With DDrawWarning on, the user hears of a back end asked for by name that
// could not start (once the window is shown).
void Tfgb::warnfallback(const std::string& chosen)
{
    const std::string& wanted = activesettings.GfxOut;
    bool named = !wanted.empty() && QString::fromStdString(wanted).compare("auto", Qt::CaseInsensitive) != 0;
    if (!activesettings.DDrawWarning || !named)
        return;
    if (QString::fromStdString(wanted).compare(QString::fromStdString(chosen), Qt::CaseInsensitive) == 0)
        return;
    outputproblem = "graphics output \"" + wanted + "\" could not be started, using \"" + chosen + "\"";
}

// The picture the new chain starts with: the last one, or the switched-off
// LCD while there is no cartridge.
void Tfgb::showidlepicture()
{
    tgfxoutpalwrapped* sink = picture.sink();
    if (!sink)
        return;
    if (mainloop.hascart() && !lastpicture.empty())
        restorepicture(lastpicture, *sink);
    else if (!mainloop.hascart())
        renderer.drawlcdoff();
    picture.show();
}

std::string Tfgb::outputname() const
{
    tgfxoutpalwrapped* sink = picture.sink();
    return sink ? sink->output->name() : std::string();
}

// The parts of the border or background picture around the screen, each
// stretched like the screen, and a black outline around the whole.
void Tfgb::paintpicture(QPainter& painter)
{
    const tborderchoice& border = picture.border();
    if (!border.picture || exclusive)
        return;
    if (borderimage.isNull())
        borderimage = bitmapimage(*border.picture);
    const int pw = borderimage.width(), ph = borderimage.height();
    const int bx = border.x, by = border.y;
    const int W = pw * screenwidth / lcdwidth, H = ph * screenheight / lcdheight;
    const int x0 = (width() - W) / 2, y0 = (height() - H) / 2;
    const int top = by * screenheight / lcdheight, left = bx * screenwidth / lcdwidth;
    const int below = by + lcdheight, rightof = bx + lcdwidth;
    painter.drawImage(QRect(x0, y0, W, top), borderimage, QRect(0, 0, pw, by));
    painter.drawImage(QRect(x0, y0 + top, left, screenheight), borderimage, QRect(0, by, bx, lcdheight));
    painter.drawImage(QRect(x0, y0 + top + screenheight, W, H - top - screenheight), borderimage,
                      QRect(0, below, pw, ph - below));
    painter.drawImage(QRect(x0 + left + screenwidth, y0 + top, W - left - screenwidth, screenheight),
                      borderimage, QRect(rightof, by, pw - rightof, lcdheight));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(x0 - 1, y0 - 1, W + 1, H + 1);
}
