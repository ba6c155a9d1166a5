#pragma once
#include <memory>

#include "core/gb.h"
#include "frontend/linkhost.h"
#include "link/gblinksocket.h"
#include "tools/headless/options.h"
#include "tools/headless/verdict.h"

// The serial port of a headless run: the bytes the program sends as master
// go to the verdict (and to standard output with --serial), with nothing
// plugged in or, with --link-listen or --link-connect, linked over TCP.
class theadlesslink {
public:
    theadlesslink(tgb& machine, tverdict& verdict, bool echo);
    ~theadlesslink();

    // Plugs the port into the machine and sets up the link the options ask
    // for, waiting at most `seconds` for the peer. False, with the reason on
    // standard error, when the link could not be set up.
    bool start(const theadlessoptions& options, double seconds);
    // Once per frame: the link's messages that came meanwhile.
    void frame();
    void stop();
    // The link was lost during the run, or the run passed its wall-clock
    // limit (the reason is on standard error): the run ends.
    bool ended() const { return lost; }

private:
    void plug();
    void checkclock();

    tgb& machine;
    tlevents events;
    tlinkhost host;
    std::unique_ptr<tgblinkbase> port;
    std::unique_ptr<tgblinkbase> socketport;
    tgblinksocket* tcp = nullptr;
    bool failed = false;
    bool lost = false;
    double wallclockdeadline = 0;
    double wallclocklimit = 0;
};
