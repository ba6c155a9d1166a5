#include "platform/qt/debugger/debuggerqt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "core/gb.h"
#include "platform/qt/debugger/formdebugger.h"

tdebuggerqt::tdebuggerqt() = default;

tdebuggerqt::~tdebuggerqt() { delete debugwindow; }

TFormdebugger& tdebuggerqt::openwindow()
{
    if (!debugwindow)
        debugwindow = new TFormdebugger(*this);
    return *debugwindow;
}

void tdebuggerqt::breakloop(const std::string& text, int)
{
    if (stopping)
        stopping(true);
    TFormdebugger& form = openwindow();
    form.showbreak(text);
    if (breakbegins)
        breakbegins();
    // Commands end the break by clearing `inbreak`; a short poll notices it
    // (and a closing main window) without the commands knowing this loop.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (quitting && quitting()) {
            owncore.clearbreakpoints();
            owncore.clearaccessbreakpoints();
            owncore.noinvalidbreak = true;
            keepwindow = animating = reenter = false;
            resume();
        }
        if (!inbreak)
            loop.quit();
    });
    poll.start();
    loop.exec();
    if (stopping)
        stopping(false);
    if (!keepwindow)
        leavebreak();
}

// Each animated instruction is shown, and the window's events are handled
// once, so that Run or Escape can stop the animation.
void tdebuggerqt::animatestep(const std::string& text)
{
    TFormdebugger& form = openwindow();
    form.showbreak(text);
    QCoreApplication::processEvents();
    if (quitting && quitting())
        animating = false;
    if (!animating && !keepwindow)
        leavebreak();
}

void tdebuggerqt::leavebreak()
{
    if (debugwindow)
        debugwindow->setsteppingkeys(false);
    if (breakends)
        breakends();
}
