#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a
// `kill`, Ctrl+C in the terminal or a closed terminal end the program by
// its ordinary close sequence (battery file and settings written) instead
// of on the spot. The handler only writes a byte to a pipe; the pipe's
// notifier calls `onsignal` from the event loop, which also runs inside
// the frame loop's message processing.
//
// Open dialogs and menus are closed first (as if cancelled), so that the
// close goes through whatever the user has open.
//
// A second signal, once the first has been seen, ends the program the
// default way: a close sequence that hangs can still be stopped.
//
// One object at a time; the handlers are removed when it is destroyed.
class tsignalclose : public QObject {
public:
    explicit tsignalclose(std::function<void()> onsignal);
    ~tsignalclose() override;

private:
    void readpipe();


    std::function<void()> onsignal;
    std::unique_ptr<QSocketNotifier> notifier;
};
