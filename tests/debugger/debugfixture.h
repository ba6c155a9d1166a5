#pragma once
#include <functional>
#include <string>
#include <vector>

#include "debugger/debuggerrux.h"
#include "gbfixture.h"

// One stop of the machine as the front end saw it.
struct tstop {
    int reason;
    std::string text;
    int32_t pc;
};

// The front end with a scripted break loop: each stop is recorded, then
// `onstop` decides how to go on (by default: run).
class tscriptedfront : public tdebuggerrux {
public:
    std::vector<tstop> stops;
    std::function<void(tscriptedfront&)> onstop;

protected:
    void breakloop(const std::string& text, int reason) override
    {
        stops.push_back({reason, text, owncore.curpc});
        if (onstop)
            onstop(*this);
        else
            run();
    }
};

class tdebugtest : public tgbtest {
protected:
    // Starts the program with the real debugger attached.
    void startdebug(const tcode& code, std::vector<std::pair<uint16_t, tcode>> extra = {}, thw hw = thw::dmg)
    {
        start(code, hw, std::move(extra));
        front.stops.clear();
        front.owncore.breakpoints.clear();
        front.owncore.accessbreakpoints.clear();
        front.attach(gb.get());
    }
    tdebuggercore& dbg() { return front.owncore; }
    tbreakpoint& breakat(uint16_t address, int32_t bank = -1)
    {
        tbreakpoint& bp = dbg().addbreakpoint();
        bp.addr = address;
        bp.bank = bank;
        dbg().updateexecmap();
        return bp;
    }
    taccessbreakpoint& watchat(uint16_t lo, uint16_t hi, bool read, bool write, bool execute = false)
    {
        taccessbreakpoint& bp = dbg().addaccessbreakpoint();
        bp.addrlo = lo;
        bp.addrhi = hi;
        bp.breakonread = read;
        bp.breakonwrite = write;
        bp.breakonexecute = execute;
        dbg().rebuildwatches();
        return bp;
    }
    std::vector<int32_t> stoppcs() const
    {
        std::vector<int32_t> pcs;
        for (const tstop& s : front.stops)
            pcs.push_back(s.pc);
        return pcs;
    }

    tscriptedfront front;
};
