/*
 * Builds the main window's pop-up menu and its submenus, creating every action through one helper
 * that names it, sets its enabled and checkable state and registers it with the window. The
 * constructor adds items in display order and hands each submenu to a build function that fills
 * the matching public action pointers, which the window connects to its commands afterwards. Size
 * and recent items carry their index as data, and recent items start hidden until the window fills
 * them each time the menu opens.
 */
#include "platform/qt/mainwindow/fgbmenu.h"

#include <QWidget>

namespace {

// Indexed by size item: entry n names and captions the item whose data is n + 1, so both tables
// need one entry per size item.
const char* const sizenames[tfgbmenu::sizeitems] = {"menusize1", "menusize2", "menusize3",
                                                     "menusize4", "x51",       "x61"};
const char* const sizecaptions[tfgbmenu::sizeitems] = {"1x1", "2x2", "3x3", "4x4", "5x5", "6x6"};

}  // namespace

tfgbmenu::tfgbmenu(QWidget* window) : menu(new QMenu(window)), window(window)
{
    menu->setObjectName("PopupMenu1");
    // Items show in the menu in the order they are added, so the order of these calls is the
    // menu's layout, with Quit added last.
    mnupause = item(menu, "mnupause", "Pause", true, true);
    mnuloadrom = item(menu, "mnuloadrom", "Load rom...");
    mnusound = item(menu, "mnusound", "Enable sound", true, true);
    mnuoptions = item(menu, "mnuoptions", "Options...");
    mnuoptions->setShortcut(QKeySequence(Qt::Key_F11));
    mnucheat = item(menu, "mnucheat", "Cheat...");
    mnucheat->setShortcut(QKeySequence(Qt::Key_F10));
    mnuscreenshot = item(menu, "mnuscreenshot", "save screenshot");
    buildstate(menu->addMenu("State"));
    buildother(menu->addMenu("Other"));
    buildchannels(menu->addMenu("Sound channel"));
    buildsizes(menu->addMenu("Window size"));
    buildlink(menu->addMenu("Link"));
    mnurecent = menu->addMenu("recent roms");
    mnurecent->setObjectName("mnurecent");
    buildrecent(mnurecent);
    mnuexit = item(menu, "mnuexit", "Quit");
}

// The action is created by and parented to the menu it is added to; the returned pointer is kept
// in a public field so the window can connect and check it later.
QAction* tfgbmenu::item(QMenu* parent, const char* name, const char* caption, bool enabled, bool checkable)
{
    QAction* action = parent->addAction(caption);
    action->setObjectName(name);
    action->setEnabled(enabled);
    action->setCheckable(checkable);
    window->addAction(action);
    return action;
}

void tfgbmenu::buildstate(QMenu* parent)
{
    parent->setObjectName("mnustate");
    mnuSavesnap = item(parent, "mnuSavesnap", "Quick Save");
    mnuloadsnap = item(parent, "mnuloadsnap", "Quick Load");
    mnuselectsnap = item(parent, "mnuselectsnap", "Select");
    // Only Select has a shortcut in the State submenu.
    mnuselectsnap->setShortcut(QKeySequence(Qt::Key_F3));
    mnuloadsnapfile = item(parent, "mnuloadsnapfile", "Load state...");
    mnusavesnapfile = item(parent, "mnusavesnapfile", "Save state...");
}

void tfgbmenu::buildother(QMenu* parent)
{
    parent->setObjectName("mnuother");
    mnureset = item(parent, "mnureset", "Reset gameboy");
    mnurominfo = item(parent, "mnurominfo", "ROM info");
    graphicsinfo1 = item(parent, "graphicsinfo1", "System info");
    mnudebugger = item(parent, "mnudebugger", "debugger");
    mnuvramviewer = item(parent, "mnuvramviewer", "VRAM viewer");
    mnucheatsearcher = item(parent, "mnucheatsearcher", "cheat searcher");
    mnuclearrecent = item(parent, "mnuclearrecent", "clear recent roms list");
    mnudebugmode = item(parent, "mnudebugmode", "debug mode enabled:", true, true);
    mnuabout = item(parent, "mnuabout", "About...");
}

void tfgbmenu::buildchannels(QMenu* parent)
{
    parent->setObjectName("mnusoundchannels");
    for (int c = 0; c < 4; ++c) {
        std::string name = "mnusoundchannel" + std::to_string(c + 1);
        std::string caption = std::to_string(c + 1);
        mnusoundchannel[c] = item(parent, name.c_str(), caption.c_str(), true, true);
    }
    // Channels start with shortcuts on; leaving exclusive full screen switches them on again.
    setchannelshortcuts(true);
}

void tfgbmenu::setchannelshortcuts(bool on)
{
    // Qt numbers the function keys consecutively, so channel c gets F5 + c, F5 to F8; an empty
    // sequence frees the keys for the window's key handler.
    for (int c = 0; c < 4; ++c)
        mnusoundchannel[c]->setShortcut(on ? QKeySequence(Qt::Key_F5 + c) : QKeySequence());
}

void tfgbmenu::buildsizes(QMenu* parent)
{
    parent->setObjectName("mnuwindowsize");
    for (int n = 0; n < sizeitems; ++n) {
        sizeitem[n] = item(parent, sizenames[n], sizecaptions[n], true, true);
        // The data is the multiplier, one more than the index: item 0 is 1x1, which the size
        // command turns into 160 by 144.
        sizeitem[n]->setData(n + 1);
    }
    mnuFullscreen = item(parent, "mnuFullscreen", "Full screen", true, true);
    menufullscreenstretched = item(parent, "menufullscreenstretched", "Fullscreen stretched", true, true);
}

void tfgbmenu::buildlink(QMenu* parent)
{
    parent->setObjectName("mnulink");
    Listen1 = item(parent, "Listen1", "Listen");
    Connect1 = item(parent, "Connect1", "Connect");
    Disconnect1 = item(parent, "Disconnect1", "Disconnect");
    closeport1 = item(parent, "closeport1", "Cancel listen");
}

void tfgbmenu::buildrecent(QMenu* parent)
{
    for (int n = 0; n < recentitems; ++n) {
        std::string name = "mnurecent" + std::to_string(n);
        // Created without text; when the menu opens the window gives each one the caption "&n
        // path" and shows it only if that recent slot holds a path.
        recent[n] = item(parent, name.c_str(), "");
        recent[n]->setData(n);
        recent[n]->setVisible(false);
    }
}
