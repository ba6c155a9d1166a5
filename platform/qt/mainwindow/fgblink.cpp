#include "platform/qt/mainwindow/fgblink.h"

#include <QCoreApplication>
#include <QInputDialog>

#include "base/settings.h"
#include "platform/qt/mainwindow/fgb.h"
#include "platform/qt/mainwindow/fgbmenu.h"
#include "platform/sdl/soundoutputsdl.h"

namespace {

// A peer that says it is paused holds this side's emulation; after this
// long it is let go, so that a peer that never resumes cannot hold the
// window for ever.
constexpr double desktoppausedlimit = 60;

}  // namespace

tfgblink::tfgblink(Tfgb& window) : window(window), host(window.loop().machine)
{
    tmainloop& loop = window.loop();
    host.changed = [&loop] { loop.settitle(); };
    host.error = [&window](const std::string& text, const std::string& caption) { window.showmessage(text, caption); };
    host.notice = [&loop](const std::string& text) { loop.statusmessage(text); };
    link.pausedlimit = desktoppausedlimit;
    // While a wait holds the emulation the window is still painted and its
    // timers run; key and mouse input waits until the frame goes on, so no
    // command runs in the middle of an emulated instruction.
    link.waitidle = [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        tsoundoutputsdl::pumpall();
    };
    askaddress = [&window](const std::string& caption, const std::string& label, const std::string& text) {
        bool ok = false;
        QString answer = QInputDialog::getText(&window, QString::fromStdString(caption), QString::fromStdString(label),
                                               QLineEdit::Normal, QString::fromStdString(text), &ok);
        return ok ? answer.toStdString() : std::string();
    };
    link.machine = &loop.machine;
    loop.machine.link = &link;
    // Running already? Then the peer should know.
    link.setactive(loop.running);

    tfgbmenu& m = window.commands();
    auto hook = [&window](QAction* action, auto handler) {
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, &window, handler, Qt::QueuedConnection);
    };
    hook(m.Listen1, [this] { listencommand(); });
    hook(m.Connect1, [this] { connectcommand(); });
    hook(m.Disconnect1, [this] { disconnectcommand(); });
    hook(m.closeport1, [this] { cancellistencommand(); });
}

tfgblink::~tfgblink()
{
    link.setactive(false);
    link.disconnect();
    link.cancellisten();
    // The machine outlives the link: it gets a cable with nothing plugged in.
    static tgblinkbase unplugged;
    tgb& machine = window.loop().machine;
    if (machine.link == &link) {
        unplugged.machine = &machine;
        machine.link = &unplugged;
    }
}

void tfgblink::listencommand()
{
    std::string text = askaddress("Listen", "Accept incoming connection for game link, port",
                                  activesettings.LinkListenAddr);
    if (text.empty() || link.isconnected())
        return;
    activesettings.LinkListenAddr = text;
    link.listen(text);
}

void tfgblink::connectcommand()
{
    if (link.islistening() || link.isconnecting() || link.isconnected())
        return;
    std::string text = askaddress("Connect", "Make an outgoing connection for game link - IP:port",
                                  activesettings.LinkConnectAddr);
    if (text.empty())
        return;
    activesettings.LinkConnectAddr = text;
    link.connect(text);
}

void tfgblink::disconnectcommand() { link.disconnect(); }

void tfgblink::cancellistencommand() { link.cancellisten(); }
