/*
 * Drives the main window's link menu through the fgbtest fixture. A stubbed address prompt answers
 * the Listen and Connect commands, and a tfakepeer connects to the window over a local socket. The
 * tests then check the window caption and settings as the link state changes. processuntil spins
 * the Qt event loop because socket events reach the link only through it.
 */
#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/qt/mainwindow/fgblink.h"
#include "tests/link/linkpeer.h"
#include "tests/qt/fgbfixture.h"

namespace {

// Lets the Qt event loop (not the link's own pump) deliver socket events
// until `done`, for at most three seconds.
template <typename F>
void processuntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(fgbtest, LinkMenuListensAndTheCaptionFollowsThePeer)
{
    testfgb& w = open();
    tfgblink& cable = w.linkcable();
    std::vector<std::string> asked;
    // The prompt stub records each caption with its text. It answers port 0, so the system picks a
    // free port, and listenport() then tells the fake peer which port that was.
    cable.askaddress = [&](const std::string& caption, const std::string&, const std::string& text) {
        asked.push_back(caption + " " + text);
        return std::string("127.0.0.1:0");
    };
    trigger("Listen1");
    EXPECT_EQ(asked, std::vector<std::string>{"Listen 8765"});
    EXPECT_EQ(activesettings.LinkListenAddr, "127.0.0.1:0");
    ASSERT_TRUE(cable.peer().islistening());
    EXPECT_NE(w.windowTitle().toStdString().find(" (listening)"), std::string::npos);

    tfakepeer peer;
    ASSERT_TRUE(peer.connectto(cable.peer().listenport()));
    processuntil([&] { return cable.peer().isconnected(); });
    ASSERT_TRUE(cable.peer().isconnected());
    peer.send(tmessage{1, 1, 3, 0});
    peer.send(tmessage{108, 3, 0, 0});
    // The paused note only shows up once the window has handled the second message, so the test
    // keeps pumping until peerpaused becomes nonzero.
    processuntil([&] { return cable.peer().peerpaused != 0; });
    EXPECT_NE(w.windowTitle().toStdString().find(" (other GB paused)"), std::string::npos);

    // Disconnect takes effect at once. The checks that follow pump no events, yet the caption has
    // already lost every " (linked" suffix.
    trigger("Disconnect1");
    EXPECT_FALSE(cable.peer().isconnected());
    EXPECT_EQ(w.windowTitle().toStdString().find(" (linked"), std::string::npos);
}

TEST_F(fgbtest, LinkConnectFailureIsShownInABox)
{
    testfgb& w = open();
    tfgblink& cable = w.linkcable();
    // ":8765" has a port but no host, and Connect rejects it with a message box instead of trying
    // to connect.
    cable.askaddress = [](const std::string&, const std::string&, const std::string&) {
        return std::string(":8765");
    };
    trigger("Connect1");
    EXPECT_EQ(w.messages, std::vector<std::string>{"Error: enter an address"});
}

}  // namespace
