#include "tools/headless/headlesslink.h"

#include <cstdio>
#include <iostream>

namespace {

// What both kinds of port do with a byte the program sends as master.
struct tserialrecorder {
    tverdict& verdict;
    bool echo;
    void sent(uint8_t data)
    {
        verdict.serialbyte(data);
        if (echo) {
            std::fputc(data, stdout);
            std::fflush(stdout);
        }
    }
};

class tunpluggedport : public tgblinkbase {
public:
    explicit tunpluggedport(tserialrecorder recorder) : recorder(recorder) {}
    void starttransfer(uint8_t data, bool master, bool) override
    {
        if (master)
            recorder.sent(data);
    }

private:
    tserialrecorder recorder;
};

class ttcpport : public tgblinksocket {
public:
    ttcpport(tlevents& events, tlinkowner& owner, tserialrecorder recorder)
        : tgblinksocket(events, owner), recorder(recorder)
    {
    }
    void starttransfer(uint8_t data, bool master, bool fast) override
    {
        if (master)
            recorder.sent(data);
        tgblinksocket::starttransfer(data, master, fast);
    }

private:
    tserialrecorder recorder;
};

}  // namespace

theadlesslink::theadlesslink(tgb& machine, tverdict& verdict, bool echo) : machine(machine), host(machine)
{
    tserialrecorder recorder{verdict, echo};
    port = std::make_unique<tunpluggedport>(recorder);
    host.error = [this](const std::string& text, const std::string&) {
        std::cerr << "rux-headless: " << text << "\n";
        failed = true;
    };
    host.notice = [](const std::string& text) { std::cerr << "rux-headless: " << text << "\n"; };
    auto socket = std::make_unique<ttcpport>(events, host, recorder);
    tcp = socket.get();
    socketport = std::move(socket);
    plug();
}

void theadlesslink::plug()
{
    machine.link = port.get();
    port->machine = &machine;
}

theadlesslink::~theadlesslink()
{
    if (machine.link == port.get())
        machine.link = nullptr;
}

bool theadlesslink::start(const theadlessoptions& options, double seconds)
{
    bool linking = !options.linklisten.empty() || !options.linkconnect.empty();
    if (!linking)
        return true;
    port = std::move(socketport);
    plug();

    // A peer that claims to be paused holds this run no longer than its time.
    tcp->pausedlimit = seconds;
    tcp->setactive(true);
    if (!options.linklisten.empty()) {
        if (!tcp->listen(options.linklisten))
            return false;
        std::fprintf(stderr, "rux-headless: listening on port %d\n", tcp->listenport());
        std::fflush(stderr);
    } else if (!tcp->connect(options.linkconnect)) {
        return false;
    }
    // Both sides start emulating once each knows the other runs.
    double deadline = tlevents::now() + seconds;
    while (!tcp->islinked() && !failed && tlevents::now() < deadline)
        events.pump(0.05);
    if (tcp->islinked()) {
        // A slow or stalling peer that still answers in time holds the run
        // in the waits inside a frame; the limit is checked there too.
        wallclocklimit = options.linktimeout.value_or(10 * seconds + 60);
        wallclockdeadline = tlevents::now() + wallclocklimit;
        tcp->waitidle = [this] { checkclock(); };
        return true;
    }
    if (!failed)
        std::cerr << "rux-headless: no peer linked within " << seconds << " s\n";
    return false;
}

void theadlesslink::frame()
{
    if (tcp != port.get() || lost)
        return;
    events.pump(0);
    checkclock();
    // A peer whose run ended first said so; one that went silently took
    // the rest of this run's serial traffic with it.
    if (!lost && !tcp->isconnected() && !tcp->peerleft) {
        std::cerr << "rux-headless: the link was lost during the run\n";
        lost = true;
    }
}

void theadlesslink::checkclock()
{
    if (lost || !tcp->isconnected() || tlevents::now() < wallclockdeadline)
        return;
    std::cerr << "rux-headless: the linked run took longer than its wall-clock limit of " << wallclocklimit
              << " s (--link-timeout)\n";
    lost = true;
    tcp->disconnect();
}

void theadlesslink::stop()
{
    if (tcp != port.get())
        return;
    tcp->setactive(false);
    tcp->disconnect();
    tcp->cancellisten();
}
