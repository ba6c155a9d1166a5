#include "platform/qt/mainwindow/signalclose.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <csignal>

namespace {

constexpr int closesignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeends[2] = {-1, -1};

void handler(int signal)
{
    // Only async-signal-safe calls here.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int s : closesignals)
        sigaction(s, &fallback, nullptr);
    char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = write(pipeends[1], &byte, 1);
}

void sethandlers(void (*to)(int))
{
    struct sigaction action {};
    action.sa_handler = to;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : closesignals)
        sigaction(s, &action, nullptr);
}

}  // namespace

tsignalclose::tsignalclose(std::function<void()> onsignal) : onsignal(std::move(onsignal))
{
    if (pipe2(pipeends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // no pipe: the signals keep their default effect
    notifier = std::make_unique<QSocketNotifier>(pipeends[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { readpipe(); });
    sethandlers(handler);
}

tsignalclose::~tsignalclose()
{
    if (!notifier)
        return;
    sethandlers(SIG_DFL);
    notifier.reset();
    close(pipeends[0]);
    close(pipeends[1]);
    pipeends[0] = pipeends[1] = -1;
}

// A modal dialog runs its own event loop inside whatever opened it (the
// frame loop, a menu command): the close sequence can only finish once that
// loop has returned, so the dialogs are answered "cancel" first. A box
// without a cancel button refuses an ordinary close, hence reject().
void closemodalwindows()
{
    for (int guard = 0; guard < 64; guard++) {
        QWidget* widget = QApplication::activePopupWidget();
        if (!widget)
            widget = QApplication::activeModalWidget();
        if (!widget)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        if (widget->isVisible())
            widget->hide();
    }
}

void tsignalclose::readpipe()
{
    char bytes[16];
    while (read(pipeends[0], bytes, sizeof bytes) > 0) {
    }
    closemodalwindows();
    if (onsignal)
        onsignal();
}
