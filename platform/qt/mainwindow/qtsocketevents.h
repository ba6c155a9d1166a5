#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <memory>

#include "link/lsocket.h"

// Lets the Qt event loop deliver the link's socket events: a notifier for
// each descriptor the event layer watches and one timer for its next due
// timer. Waits inside the emulation still pump the layer directly.
class tqtsocketevents : public QObject {
public:
    explicit tqtsocketevents(tlevents& events);
    ~tqtsocketevents() override;

private:
    struct tnotifiers {
        std::unique_ptr<QSocketNotifier> read, write;
    };
    void watchchanged(int fd, bool read, bool write);
    void retime();

    tlevents& events;
    std::map<int, tnotifiers> notifiers;
    QTimer timer;
};
