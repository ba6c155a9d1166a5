// The main window's pop-up menu: what each item does, and the check marks
// and recent items set up each time the menu opens.
#include <QMetaObject>

#include "cart/romheader.h"
#include "frontend/infotexts.h"
#include "frontend/recentroms.h"
#include "frontend/romfiles.h"
#include "base/settings.h"
#include "base/files.h"
#include "platform/qt/picture/drawcontrol.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/mainwindow/fgbmenu.h"
#include "sound/gbsoundrux.h"

// Menu commands are posted, as window systems deliver them after the menu
// has closed: a command that pauses or opens a dialog then runs from the
// frame loop's event processing, not inside the menu.
void Tfgb::onaction(QAction* action, void (Tfgb::*handler)())
{
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); }, Qt::QueuedConnection);
}

void Tfgb::connectmenu()
{
    tfgbmenu& m = *menu;
    onaction(m.mnupause, &Tfgb::pausecommand);
    onaction(m.mnudebugger, &Tfgb::debuggercommand);
    onaction(m.mnudebugmode, &Tfgb::debugmodecommand);
    onaction(m.mnuloadrom, &Tfgb::loadromcommand);
    onaction(m.mnusound, &Tfgb::soundcommand);
    onaction(m.mnuscreenshot, &Tfgb::screenshotcommand);
    onaction(m.mnucheat, &Tfgb::cheatcommand);
    onaction(m.mnucheatsearcher, &Tfgb::cheatsearchercommand);
    onaction(m.mnureset, &Tfgb::resetcommand);
    onaction(m.mnurominfo, &Tfgb::rominfocommand);
    onaction(m.graphicsinfo1, &Tfgb::systeminfocommand);
    onaction(m.mnuclearrecent, &Tfgb::clearrecentcommand);
    onaction(m.mnuabout, &Tfgb::aboutcommand);
    onaction(m.mnuFullscreen, &Tfgb::fullscreencommand);
    onaction(m.menufullscreenstretched, &Tfgb::stretchedcommand);
    onaction(m.mnuexit, &Tfgb::exitcommand);
    onaction(m.mnuoptions, &Tfgb::optionscommand);
    onaction(m.mnuvramviewer, &Tfgb::vramviewercommand);
    for (int c = 0; c < 4; ++c)
        connect(m.mnusoundchannel[c], &QAction::triggered, this, [this, c] { channelcommand(c + 1); },
                Qt::QueuedConnection);
    for (int n = 0; n < tfgbmenu::sizeitems; ++n)
        connect(m.sizeitem[n], &QAction::triggered, this, [this, n] { sizecommand(n + 1); },
                Qt::QueuedConnection);
    for (int n = 0; n < tfgbmenu::recentitems; ++n)
        connect(m.recent[n], &QAction::triggered, this, [this, n] { recentcommand(n); }, Qt::QueuedConnection);
}

// --- opening the menu --------------------------------------------------------------

void Tfgb::preparemenu()
{
    leaveexclusive();
    // A modal menu stops emulation; the other side of the link should know.
    mainloop.machine.link->setpaused(true);
    checkmenu();
    fillrecentitems();
}

void Tfgb::checkmenu()
{
    tfgbmenu& m = *menu;
    // The setting, not whether sound plays now: while paused or idle
    // nothing plays, and a click must do what the tick says it will.
    m.mnusound->setChecked(activesettings.WaveOut || activesettings.WavFileOut);
    for (int c = 0; c < 4; ++c)
        m.mnusoundchannel[c]->setChecked(((mainloop.sound.mutemask >> c) & 1) == 0);
    int size = windowState() == Qt::WindowNoState
                   ? checkedsizeitem(drawcontrol->width(), drawcontrol->height())
                   : 0;
    for (int n = 0; n < tfgbmenu::sizeitems; ++n)
        m.sizeitem[n]->setChecked(n + 1 == size);
    m.mnuFullscreen->setChecked(activesettings.Windowmode == modefull);
    m.menufullscreenstretched->setChecked(activesettings.Windowmode == modestretched);
    m.mnupause->setChecked(mainloop.paused);
    m.mnudebugmode->setChecked(mainloop.machine.debugmode);
}

void Tfgb::fillrecentitems()
{
    for (int n = 0; n < tfgbmenu::recentitems; ++n) {
        QString entry = QString::fromStdString(activesettings.recent[n]);
        // "&n" makes the digit the item's key; a "&" of the path is literal.
        entry.replace("&", "&&");
        menu->recent[n]->setText("&" + QString::number(n) + " " + entry);
        menu->recent[n]->setVisible(!activesettings.recent[n].empty());
    }
}

// --- the items -----------------------------------------------------------------------

void Tfgb::pausecommand() { mainloop.pause(); }

void Tfgb::loadromcommand() { loadromdialog(); }

bool Tfgb::loadromdialog()
{
    const std::string& start = activesettings.RomDir.empty() ? activesettings.LastRomDir : activesettings.RomDir;
    std::string path = opendialog("Load rom", absolutepath(start), romfilter());
    if (path.empty())
        return false;
    activesettings.LastRomDir = folderpart(path);
    return loadrom(path, true, false);
}

void Tfgb::soundcommand()
{
    if (activesettings.WaveOut || activesettings.WavFileOut) {
        activesettings.WaveOut = false;
        activesettings.WavFileOut = false;
    } else {
        activesettings.WaveOut = true;
    }
    commit();
    // While idle there is nothing to play; the loop opens the device when
    // it starts.
    if (!mainloop.paused && mainloop.running)
        mainloop.soundstart(true);
}

void Tfgb::screenshotcommand() { mainloop.screenshot(); }

void Tfgb::resetcommand() { mainloop.reset(true); }

void Tfgb::rominfocommand()
{
    tcart* cart = mainloop.hascart() ? mainloop.machine.cart.get() : nullptr;
    std::string text = rominfotext(mainloop.rompath, cart,
                                   [this](uint16_t address) { return mainloop.machine.readmem(address); });
    showmessage(text, "ROM info");
}

void Tfgb::systeminfocommand()
{
    tsysteminfo info;
    if (tgfxoutpalwrapped* sink = picture.sink()) {
        info.wrapped = true;
        info.outputname = sink->output->name();
        info.bpp = sink->output->bpp;
    }
    info.vsyncok = mainloop.vsync.vsyncok;
    info.vsynctimed = mainloop.vsync.vsynctimed;
    info.vsyncreason = mainloop.vsync.vsyncreason;
    info.fullscreen = exclusive;
    Tsoundoutput* output = mainloop.sound.getoutput();
    info.soundon = mainloop.soundon && output;
    if (output)
        info.soundclass = output->outputnames();
    showmessage(systeminfotext(info), "system info");
}

void Tfgb::clearrecentcommand()
{
    clearrecent(activesettings.recent);
    commit();
}

void Tfgb::aboutcommand() { showmessage(abouttext(), "About"); }

void Tfgb::channelcommand(int channel) { mainloop.togglechannel(channel); }

void Tfgb::recentcommand(int index)
{
    std::string path = activesettings.recent[index];
    if (!path.empty())
        loadrom(path, true, false);
}

void Tfgb::exitcommand() { close(); }
