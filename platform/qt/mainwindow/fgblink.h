#pragma once
#include <string>

#include "frontend/linkhost.h"
#include "link/gblinksocket.h"
#include "platform/qt/mainwindow/qtsocketevents.h"

class Tfgb;

// The main window's link cable: the peer, its socket events on the Qt
// event loop, and the Link menu ("Listen", "Connect", "Disconnect",
// "Cancel listen").
class tfgblink {
public:
    explicit tfgblink(Tfgb& window);
    ~tfgblink();

    void listencommand();
    void connectcommand();
    void disconnectcommand();
    void cancellistencommand();

    // Asks for an address; tests answer it themselves. Empty when cancelled.
    std::function<std::string(const std::string& caption, const std::string& label, const std::string& text)>
        askaddress;

    tlevents events;
    tgblinksocket& peer() { return link; }

private:
    Tfgb& window;
    tqtsocketevents qtevents{events};
    tlinkhost host;
    tgblinksocket link{events, host};
};
