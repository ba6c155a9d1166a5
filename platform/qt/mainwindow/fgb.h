#pragma once
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "frontend/mainloop.h"
#include "frontend/windowlayout.h"
#include "frontend/windowobject.h"
#include "video/gbdrawruxsgb.h"
#include "video/sgb.h"
#include "frontend/gfxloopvideo.h"

class QPainter;
class TFormcheat;
class tdebuggerqt;
class TFormcheatsearch;
class TFormcontrol;
class TFormvram;
class Tdrawcontrol;
class TFormsnap;
class tfgbmenu;
class tfgblink;

// The main window, "fgb": shows the emulated screen in its drawing surface,
// framed by a border or background picture when one is chosen, carries
// every command in its pop-up menu, and owns the main loop (and through it
// the machine). It is the loop's window object: the loop pumps the window's
// events once per frame, so commands run between frames.
//
//   Tfgb window;
//   window.startup(firstargument);  // shows the window, may load a ROM
//   app.exec();                     // the frame loop runs inside a timer
//
// The frame loop runs in the start timer's handler and returns only when
// the program ends, so closing the window while it runs is refused once
// and finished by the timer handler.
//
// The implementation is spread by topic over fgb.cpp (creation, loading,
// closing), fgbcommands.cpp (the menu), fgbinput.cpp (keys, mouse, drops,
// painting), fgbmodes.cpp (window modes and layout) and fgboutput.cpp (the
// picture chain).
class Tfgb : public QWidget, public twindowobject {
public:
    Tfgb();
    ~Tfgb() override;

    // The start-up continuation: empty cartridge, settings applied (which
    // lays out and shows the window), and `firstarg` (a ROM or a save
    // state) loaded by the start timer.
    void startup(const std::string& firstarg);

    // --- commands other parts use -------------------------------------------
    // Loads a ROM in place of the current cartridge; on failure the current
    // one keeps running. quiet: no box when it cannot be read.
    bool loadrom(const std::string& path, bool reset, bool quiet);
    // A file dropped on the window (or handed in some other way).
    void dropfile(const std::string& name);
    // Check marks and recent items, as they are set when the menu opens.
    void preparemenu();
    // Ends a pause when the frame loop runs, else arms the start timer.
    void resumeorstart();

    // --- the debugger window's File and Run menus (fgbdebugger.cpp) ------------
    // "Load rom...", "Load state..." and the current ROM again, each stopping
    // at the first instruction of what was loaded.
    void debugloadrom();
    void debugloadstate();
    void debugreloadrom();
    // The machine's reset, without the window being rebuilt or shown.
    void debugresetmachine();
    void savesnapfilecommand();

    // --- window modes and layout --------------------------------------------
    // how: 0 nothing in exclusive full screen, 1 apply, 2 apply and rebuild
    // the window when the mode needs it.
    void applywindowmode(int how);
    void relayout();
    void sizewindow();
    void savewindowpos();
    bool enterexclusive();
    void leaveexclusive();
    bool exclusivefullscreen() const { return exclusive; }

    // --- dialogs (tests answer them themselves) --------------------------------
    // A path, or empty when cancelled. `filter` as romfilter() writes it.
    virtual std::string opendialog(const std::string& title, const std::string& folder,
                                   const std::string& filter);
    // yesno: Yes and No buttons, else OK and Cancel. True for Yes or OK.
    virtual bool question(const std::string& text, const std::string& caption, bool yesno);
    // The save dialog, starting at `proposed`; empty when cancelled.
    virtual std::string savedialog(const std::string& title, const std::string& proposed,
                                   const std::string& filter);

    // --- twindowobject ---------------------------------------------------------
    void processmessages() override;
    void setcaption(const std::string& text) override;
    bool minimised() override;
    bool focused() override;
    void hidecursor() override;
    void showmessage(const std::string& text, const std::string& caption) override;
    double refreshrate() override;
    void reinitdevices() override;
    void settingsapplied(bool recreateoutput) override;
    void togglecheats() override;
    void applycheats() override;
    bool debuggerstopped() override;
    void opendebugger() override;
    void cpumeter(int busyunits, int totalunits) override;

    // --- parts, for the program and its tests ------------------------------------
    tmainloop& loop() { return mainloop; }
    tfgbmenu& commands() { return *menu; }
    tfgblink& linkcable() { return *link; }
    Tdrawcontrol* drawsurface() const { return drawcontrol; }
    tgfxloopvideo& video() { return picture; }
    // The name of the back end the picture goes to ("opengl", "dib", ...).
    std::string outputname() const;
    // The cheat window and searcher; null until first used.
    TFormcheat* cheatwindow() const { return cheatform; }
    TFormcheatsearch* cheatsearchwindow() const { return cheatsearcher; }
    tdebuggerqt& debuggerfrontend() { return *debugger; }

protected:
    // Runs the frame loop until the program ends.
    virtual void startemulation();

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // fgb.cpp: creation, start-up, loading, closing
    void connectsgb();
    void startupquestions();
    void onstarttimer();
    void loadstatewithrom(const std::string& path);
    void addrecent(const std::string& path);
    void commit();
    void endprogram();
    void formactivate();
    void formdeactivate();

    // fgbstates.cpp: the State menu
    void connectstatemenu();
    void quicksavecommand();
    void quickloadcommand();
    void selectsnapcommand();
    void loadsnapfilecommand();
    bool loadstatedialog();  // true when a file was chosen
    std::string statefolder() const;

    // fgboutput.cpp: the picture chain
    void attachnullsink();
    void createoutput();
    void releaseoutput();
    void warnfallback(const std::string& chosen);
    void showidlepicture();
    void paintpicture(QPainter& painter);

    // fgbmodes.cpp: window modes and layout
    tframepicture layoutpicture() const;
    void setframe(bool framed);
    bool framed() const;
    void showmode(bool recreate);
    void postrelayout();
    void snapsize(const tframepicture& p);
    void sizecommand(int n);
    void fullscreencommand();
    void stretchedcommand();
    void altenter();
    void doubleclick();

    // fgbinput.cpp
    void debugoverlaykey(int vk);

    // fgbcommands.cpp: the menu
    void connectmenu();
    void onaction(QAction* action, void (Tfgb::*handler)());
    void pausecommand();
    void loadromcommand();
    bool loadromdialog();  // true when a ROM was loaded
    void soundcommand();
    void screenshotcommand();
    void resetcommand();
    void rominfocommand();
    void systeminfocommand();
    void clearrecentcommand();
    void aboutcommand();
    void channelcommand(int channel);
    void recentcommand(int index);
    void exitcommand();
    // fgbforms.cpp: the options dialog and the VRAM viewer
    void optionscommand();
    void vramviewercommand();
    void checkmenu();
    void fillrecentitems();

    // fgbcheats.cpp: the cheat window and the cheat searcher
    void cheatcommand();
    void cheatsearchercommand();
    TFormcheat& createcheatwindow();
    void cheatsfollowrom(const std::string& filebase);

    // fgbdebugger.cpp: the debugger front end and its window
    void attachdebugger();
    void debuggercommand();
    void debugmodecommand();
    void showpartframe();
    // DebugScreen: the screen shown in the debugger window's panel.
    void dockindebugger();
    void undock();
    bool dockedindebugger() const;
    void breakafterload();

    // --- the machine and its picture (in this order: the loop uses both) --------
    tgbdrawruxsgb renderer;
    tsgb sgb;
    tgfxloopvideo picture;
    tmainloop mainloop;

    // --- window parts (owned by Qt as children) --------------------------------
    Tdrawcontrol* drawcontrol = nullptr;
    std::unique_ptr<tfgbmenu> menu;
    TFormcheat* cheatform = nullptr;
    TFormcheatsearch* cheatsearcher = nullptr;
    TFormcontrol* formcontrol = nullptr;  // created on first use, then kept
    TFormvram* formvram = nullptr;
    QTimer starttimer;  // Timer1: starts emulation once there is a ROM
    QTimer joytimer;    // Timerjoy: hotkeys while the frame loop does not run

    std::string pendingfile;
    TFormsnap* formsnap = nullptr;  // the slot selector, made on first use
    std::string laststatefile;      // proposed by "Save state..."
    std::string outputproblem;  // shown once the rebuilt window is visible
    tbitmap lastpicture;  // kept across output rebuilds
    QImage borderimage;  // the border picture, converted when first painted

    // --- mouse --------------------------------------------------------------------
    bool dragging = false;
    QPoint dragorigin;
    QPoint mousepos;
    QPoint cursorhidepos;

    // --- modes ------------------------------------------------------------------
    int screenleft = 0, screentop = 0, screenwidth = 160, screenheight = 144;
    bool trackposition = false;
    bool layoutready = false;
    bool rebuilding = false;
    bool debugreset = false;
    bool reapplying = false;
    bool exclusive = false;
    bool relayoutposted = false;
    bool placing = false;  // placed before the window manager added the frame

    // The link cable, after the loop whose machine it plugs into.
    std::unique_ptr<tfgblink> link;
    // The debugger, after the machine it stops: gone before it.
    std::unique_ptr<tdebuggerqt> debugger;
};
