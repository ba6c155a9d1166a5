#pragma once
#include <QAction>
#include <QMenu>

class QWidget;

// The main window's pop-up menu, the program's only menu. Every action is
// named after its menu item (objectName), and is also added to the window
// so that its shortcut works while the menu is closed. Items whose
// features are not in this build are shown disabled.
class tfgbmenu {
public:
    static constexpr int recentitems = 10;
    static constexpr int sizeitems = 6;

    explicit tfgbmenu(QWidget* window);

    QMenu* menu;
    QAction* mnupause;
    QAction* mnuloadrom;
    QAction* mnusound;
    QAction* mnuoptions;
    QAction* mnucheat;
    QAction* mnuscreenshot;
    QAction* mnuSavesnap;
    QAction* mnuloadsnap;
    QAction* mnuselectsnap;
    QAction* mnuloadsnapfile;
    QAction* mnusavesnapfile;
    QAction* mnureset;
    QAction* mnurominfo;
    QAction* graphicsinfo1;
    QAction* mnudebugger;
    QAction* mnuvramviewer;
    QAction* mnucheatsearcher;
    QAction* mnuclearrecent;
    QAction* mnudebugmode;
    QAction* mnuabout;
    QAction* mnusoundchannel[4];
    QAction* sizeitem[sizeitems];  // "1x1" to "6x6"
    QAction* mnuFullscreen;
    QAction* menufullscreenstretched;
    QAction* Listen1;
    QAction* Connect1;
    QAction* Disconnect1;
    QAction* closeport1;
    QMenu* mnurecent;
    QAction* recent[recentitems];
    QAction* mnuexit;

    // F5 to F8 belong to the window's key handler in exclusive full screen.
    void setchannelshortcuts(bool on);

private:
    QAction* item(QMenu* parent, const char* name, const char* caption, bool enabled = true,
                  bool checkable = false);
    void buildstate(QMenu* parent);
    void buildother(QMenu* parent);
    void buildchannels(QMenu* parent);
    void buildsizes(QMenu* parent);
    void buildlink(QMenu* parent);
    void buildrecent(QMenu* parent);

    QWidget* window;
};
