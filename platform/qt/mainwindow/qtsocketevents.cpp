/*
 * Hands the link's event layer over to the Qt event loop. The constructor installs the layer's two
 * change callbacks: watch changes become a read and a write QSocketNotifier per descriptor, whose
 * activation dispatches back to the layer, and timer changes re-arm one single-shot QTimer for the
 * next due timer. After each firing the timer is armed again. The destructor clears both callbacks
 * so the layer cannot call into a destroyed object.
 */
#include "platform/qt/mainwindow/qtsocketevents.h"

#include <algorithm>
#include <cmath>

namespace {

// A notifier may be the one whose signal is running: it is disabled at
// once and deleted later, so that a new socket on the same descriptor
// number gets no stale event.
void retire(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    // `release` keeps the unique_ptr from deleting the notifier at once.
    notifier.release()->deleteLater();
}

}  // namespace

tqtsocketevents::tqtsocketevents(tlevents& events) : events(events)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] {
        this->events.firetimers();
        retime();
    });
    events.watchchanged = [this](int fd, bool read, bool write) { watchchanged(fd, read, write); };
    events.timerschanged = [this] { retime(); };
}

tqtsocketevents::~tqtsocketevents()
{
    events.watchchanged = nullptr;
    events.timerschanged = nullptr;
}

void tqtsocketevents::watchchanged(int fd, bool read, bool write)
{
    // `operator[]` makes the entry if needed; it is erased below once neither direction is wanted.
    tnotifiers& n = notifiers[fd];
    auto want = [&](std::unique_ptr<QSocketNotifier>& notifier, bool on, QSocketNotifier::Type type) {
        // A notifier that already exists is kept, so repeated calls add no second connection.
        if (on && !notifier) {
            notifier = std::make_unique<QSocketNotifier>(fd, type);
            bool readable = type == QSocketNotifier::Read;
            connect(notifier.get(), &QSocketNotifier::activated, this,
                    [this, fd, readable] { events.dispatch(fd, readable, !readable); });
        } else if (!on) {
            retire(notifier);
        }
    };
    want(n.read, read, QSocketNotifier::Read);
    want(n.write, write, QSocketNotifier::Write);
    if (!read && !write)
        notifiers.erase(fd);
}

void tqtsocketevents::retime()
{
    double due = events.nexttimer();
    if (due < 0) {
        timer.stop();
        return;
    }
    // The due time in seconds becomes whole milliseconds, rounded up and capped at 60 s: 0.0004
    // gives 1 ms and 90 gives 60000. A capped wait fires early, and `retime` then arms the timer
    // again.
    timer.start(static_cast<int>(std::min(60000.0, std::ceil(due * 1000))));
}
