#include "platform/qt/mainwindow/fgb.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <chrono>
#include <clocale>

#include "cart/romload.h"
#include "base/random.h"
#include "frontend/recentroms.h"
#include "frontend/romfiles.h"
#include "frontend/savestate.h"
#include "base/settings.h"
#include "base/files.h"
#include "platform/qt/picture/drawcontrol.h"
#include "platform/qt/mainwindow/fgblink.h"
#include "platform/qt/mainwindow/fgbmenu.h"
#include "platform/qt/dialogs/namefilter.h"
#include "platform/qt/picture/qtoutputs.h"
#include "platform/qt/dialogs/formvram.h"
#include "platform/qt/debugger/debuggerqt.h"
#include "platform/qt/debugger/formdebugger.h"
#include "platform/sdl/joysourcesdl.h"
#include "platform/sdl/sdlsignals.h"
#include "platform/sdl/soundoutputsdl.h"
#include "video/screenshots.h"

namespace {

constexpr int starttimerms = 1;
constexpr int joytimerms = 10;

// Message texts keep CR line ends; Qt breaks lines at LF.
QString boxtext(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

}  // namespace

Tfgb::Tfgb() : mainloop(*this)
{
    setObjectName("fgb");
    setWindowTitle("rux");
    // The settings file is written with "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    randomseed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // Ctrl+C and SIGTERM end the program as they do any other.
    sdlleavesignalsalone();
    drawcontrol = new Tdrawcontrol(this);
    registerqtoutputs(drawcontrol);
    mainloop.machine.attachdraw(&renderer);
    connectsgb();
    attachdebugger();
    mainloop.opencontroller = [](int id) { return tjoysourcesdl::open(id); };
    mainloop.opensounddevice = [] { return std::make_unique<tsoundoutputsdl>(); };
    picture.machinemode = [this] {
        return tgfxloopvideo::tmachinemode{mainloop.machine.gbcmode, mainloop.machine.sgbmode};
    };
    picture.borderchanged = [this] {
        borderimage = QImage();
        postrelayout();
        update();
    };
    attachnullsink();
    mainloop.setvideo(&picture);

    menu = std::make_unique<tfgbmenu>(this);
    connectmenu();
    link = std::make_unique<tfgblink>(*this);
    connectstatemenu();
    starttimer.setInterval(starttimerms);
    connect(&starttimer, &QTimer::timeout, this, [this] { onstarttimer(); });
    joytimer.setInterval(joytimerms);
    connect(&joytimer, &QTimer::timeout, this, [this] { mainloop.pollinput(); });

    loadsettings();
    activatesettings();
    // Exclusive full screen is never restored at start.
    if (activesettings.DDrawFS && activesettings.Windowmode == modestretched)
        activesettings.Windowmode = modenormal;
    // The cheat list then follows every ROM load from the first.
    if (activesettings.CheatAutoSave)
        createcheatwindow();
    resize(activesettings.Width, activesettings.Height);
}

// The Super Game Boy colours the renderer's picture and draws the border
// the window paints around it.
void Tfgb::connectsgb()
{
    renderer.sgb = &sgb;
    sgb.draw = &renderer;
    mainloop.machine.sgb = &sgb;
    picture.sgbborder = &sgb.borderbitmap;
    sgb.changehook = [this] {
        borderimage = QImage();
        mainloop.bordercountdown = picture.buffercount();
        update();
    };
}

Tfgb::~Tfgb()
{
    starttimer.stop();
    joytimer.stop();
    // The renderer must not draw into a chain that is being taken down.
    mainloop.setvideo(nullptr);
    renderer.gfxout = nullptr;
    // Docked, this window is a child of the debugger window, which goes
    // with the debugger below and would delete it a second time.
    if (dockedindebugger())
        setParent(nullptr);
}

void Tfgb::startup(const std::string& firstarg)
{
    startupquestions();
    tgb& machine = mainloop.machine;
    machine.attachcart(std::make_unique<tcart>());
    machine.reset();
    machine.setvbk(0);
    machine.setsvbk(1);
    mainloop.applysettings(true);
    renderer.init();
    mainloop.rompath.clear();
    pendingfile = firstarg;
    if (!pendingfile.empty() || activesettings.StartOpen)
        starttimer.start();
    mainloop.sound.mutemask = 0;
    showidlepicture();
}

// Recording left switched on by the last run would grow files unnoticed.
void Tfgb::startupquestions()
{
    if (activesettings.WavFileOut || activesettings.Outchan) {
        if (question("WAV file writer is still enabled. disable?", "Warning", true)) {
            activesettings.WavFileOut = false;
            activesettings.Outchan = false;
            commit();
        }
    }
    if (activesettings.RecordMovie) {
        if (question("animation recording is still enabled. disable?", "Warning", true)) {
            activesettings.RecordMovie = false;
            commit();
        }
    }
}

// Timer1: starts emulation once there is a ROM (or asks for one).
void Tfgb::onstarttimer()
{
    if (rebuilding)
        return;
    starttimer.stop();
    if (mainloop.running)
        return;
    if (mainloop.rompath.empty()) {
        std::string path = pendingfile;
        pendingfile.clear();
        if (path.empty() && activesettings.StartOpen)
            path = opendialog("Load rom", absolutepath(activesettings.RomDir), romfilter());
        if (path.empty())
            return;
        if (isstatefile(path)) {
            loadstatewithrom(path);
            if (mainloop.rompath.empty())
                return;
        } else if (!loadrom(path, true, false))
            return;
    }
    enterexclusive();
    // Loading with reset armed the timer again; this start answers it too.
    starttimer.stop();
    startemulation();
}

void Tfgb::startemulation()
{
    mainloop.paused = false;
    mainloop.settitle();
    mainloop.run();
    if (!mainloop.quitting)
        applywindowmode(1);
    // run() returns only when the program is to end: the close that was
    // refused while the loop ran is finished here.
    if (!mainloop.paused)
        endprogram();
}

void Tfgb::endprogram()
{
    close();
    QApplication::quit();
}

bool Tfgb::loadrom(const std::string& named, bool reset, bool quiet)
{
    // Patches made in the debugger would go with the old image.
    if (debugger->window() && !debugger->window()->confirmromloss())
        return false;
    // Resolved once, here: the caption, the recent list and the battery
    // file all keep the absolute path, whatever folder we run from later.
    const std::string path = openedpath(named);
    std::string warnings;
    std::unique_ptr<tcart> cart = loadromfile(path, warnings);
    if (!cart) {
        if (!quiet)
            showmessage(warnings, "loading rom failed");
        return false;
    }
    // A state waiting for its ROM names the one it was made with; another
    // one may still be what the user wants.
    if (std::string differs = romdigestmismatch(mainloop.states, *cart);
        !differs.empty() && !question(differs + ", continue?", "warning", false))
        return false;
    if (!warnings.empty() && activesettings.LoadRomWarnings &&
        !question(warnings, "loading rom succeeded with warnings", false))
        return false;
    mainloop.insertcart(std::move(cart), path);
    addrecent(path);
    mainloop.settitle();
    if (reset)
        mainloop.reset(false);
    cheatsfollowrom(mainloop.statebase);
    if (std::string warning = debugger->romloaded(path); !warning.empty())
        showmessage(warning, "symbol file");
    if (TFormdebugger* form = debugger->window())
        form->refresh();
    return true;
}

void Tfgb::addrecent(const std::string& path)
{
    ::addrecent(activesettings.recent, path);
    commit();
}

void Tfgb::dropfile(const std::string& dropped)
{
    const std::string name = dropped.substr(0, maxsettingtext);
    switch (droppedkind(name)) {
    case tdropkind::picture:
        activesettings.Border = std::max(activesettings.Border, 2);
        (mainloop.machine.gbcmode ? activesettings.BackgroundGBC : activesettings.Background) = name;
        mainloop.applysettings(true);
        commit();
        break;
    case tdropkind::state: loadstatewithrom(name); break;
    case tdropkind::rom: loadrom(name, true, false); break;
    }
}

void Tfgb::resumeorstart()
{
    if (mainloop.running)
        mainloop.paused = false;
    else
        starttimer.start();
}

// Every change to the settings goes through here, so the file always holds
// the window's last place.
void Tfgb::commit()
{
    savewindowpos();
    std::string failure = commitsettings();
    if (!failure.empty())
        showmessage(failure, "error");
}

// --- dialogs ---------------------------------------------------------------

std::string Tfgb::opendialog(const std::string& title, const std::string& folder, const std::string& filter)
{
    mainloop.machine.link->setpaused(true);
    QFileDialog::Options options;
    if (activesettings.BOpendialog)
        options |= QFileDialog::DontUseNativeDialog;
    QString chosen = QFileDialog::getOpenFileName(this, QString::fromStdString(title),
                                                  QString::fromStdString(folder), qtnamefilter(filter),
                                                  nullptr, options);
    return chosen.toStdString();
}

bool Tfgb::question(const std::string& text, const std::string& caption, bool yesno)
{
    QMessageBox::StandardButtons buttons =
        yesno ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), boxtext(text), buttons, this);
    int answer = box.exec();
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

void Tfgb::showmessage(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), boxtext(text), QMessageBox::Ok,
                    this);
    box.exec();
}

// --- the loop's window object ----------------------------------------------------

void Tfgb::processmessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The sound device's used-up pages are refilled here, on this thread.
    tsoundoutputsdl::pumpall();
}

void Tfgb::setcaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

bool Tfgb::minimised() { return isMinimized() || drawcontrol->height() == 0; }

bool Tfgb::focused() { return isActiveWindow(); }

void Tfgb::hidecursor()
{
    setCursor(Qt::BlankCursor);
    cursorhidepos = mousepos;
}

double Tfgb::refreshrate()
{
    QScreen* s = screen();
    return s ? s->refreshRate() : 0;
}

void Tfgb::reinitdevices()
{
    if (!mainloop.running)
        joytimer.start();
    // The next screenshot looks at its folder again.
    screenshots().counter = 0;
}

void Tfgb::settingsapplied(bool recreateoutput)
{
    if (formvram && formvram->isVisible())
        formvram->refresh(true);
    if (TFormdebugger* form = debugger->window())
        form->applysettings();
    reapplying = true;
    applywindowmode(recreateoutput ? 2 : 0);
    reapplying = false;
    resumeorstart();
}

// --- focus and closing --------------------------------------------------------------

void Tfgb::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow())
        formactivate();
    else
        formdeactivate();
}

void Tfgb::formactivate()
{
    if (activesettings.PauseOnDefocus && mainloop.paused && mainloop.hascart())
        resumeorstart();
    // Back at the game: a break the debugger window asked for is not wanted.
    if (debugger && !(debugger->window() && debugger->window()->isVisible()))
        debugger->stopdebugging();
    mainloop.settitle();
}

void Tfgb::formdeactivate()
{
    if (mainloop.quitting)
        return;
    mainloop.focuslost();
    // Posted, so the pause loop does not start inside the focus change.
    if (activesettings.PauseOnDefocus && !mainloop.paused)
        QMetaObject::invokeMethod(this, [this] { pausecommand(); }, Qt::QueuedConnection);
}

void Tfgb::closeEvent(QCloseEvent* event)
{
    commit();
    cheatsfollowrom("");
    mainloop.quit();
    if (mainloop.running) {
        // The loop returns at its next frame, and its caller ends the program.
        event->ignore();
        return;
    }
    starttimer.stop();
    joytimer.stop();
    event->accept();
}
