// The debugger window on a program built here: breaks stop the machine in
// a nested event loop, and the commands given there (as a user would, from
// inside that loop) step, run and edit the machine.
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "base/files.h"
#include "core/gb.h"
#include "platform/qt/debuggerqt.h"
#include "platform/qt/formbreakpoints.h"
#include "platform/qt/formdebugger.h"
#include "tests/qt/fgbfixture.h"

namespace {

void patchprogram(const std::string& path)
{
    const std::pair<uint16_t, std::vector<uint8_t>> code[] = {
        {0x0100, {0x00, 0xC3, 0x50, 0x01}},  // NOP; JP 0150
        {0x0150, {0x3E, 0x01,                // LD A,1
                  0x06, 0x02,                // LD B,2
                  0xCD, 0x60, 0x01,          // CALL 0160
                  0x3C,                      // 0157: INC A
                  0x18, 0xFE}},              // 0158: JR -2
        {0x0160, {0x0E, 0x03,                // LD C,3
                  0xCD, 0x70, 0x01,          // 0162: CALL 0170
                  0xC9}},                    // 0165: RET
        {0x0170, {0xC9}},                    // RET
    };
    patchromfile(path, {std::begin(code), std::end(code)});
}

// What the window showed at one break.
struct tstop {
    int pc = -1;
    int selected = -1;  // address of the selected code line
    std::string caption;
};

class debuggertest : public fgbtest {
protected:
    tdebuggerqt& start()
    {
        const std::string rom = writerom("steps.gb", "STEPS");
        patchprogram(rom);
        testfgb& w = open(rom);
        return w.debuggerfrontend();
    }

    // A break at `address` (any bank), as a user's breakpoint.
    void breakat(uint16_t address)
    {
        tdebuggercore& core = window->debuggerfrontend().owncore;
        tbreakpoint& bp = core.addbreakpoint();
        bp.addr = address;
        bp.id = core.nextid++;
        core.updateexecmap();
    }

    // Runs frames; at each break records what the window shows and gives
    // the next command (from inside the break loop, as a key would), or
    // runs on when none is left. Commands must resume the machine.
    std::vector<tstop> run(std::deque<std::function<void(TFormdebugger&)>> commands, int frames = 3)
    {
        tdebuggerqt& frontend = window->debuggerfrontend();
        std::vector<tstop> stops;
        QTimer watcher;
        watcher.setInterval(1);
        bool handled = false;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!frontend.inbreak || handled)
                return;
            TFormdebugger& form = *frontend.window();
            uint16_t address = 0;
            int32_t bank = 0;
            tstop stop{frontend.owncore.curpc, -1, form.windowTitle().toStdString()};
            if (form.selectedcode(address, bank))
                stop.selected = address;
            stops.push_back(stop);
            if (commands.empty()) {
                frontend.owncore.clearbreakpoints();
                form.runcommand();
            } else {
                auto next = commands.front();
                commands.pop_front();
                next(form);
            }
            // A command that did not resume is not given the break again.
            handled = frontend.inbreak;
        });
        watcher.start();
        for (int f = 0; f < frames; ++f)
            window->loop().machine.runframe();
        return stops;
    }
};

TEST_F(debuggertest, BreakpointSelectsTheLineAndShowsTheRegisters)
{
    start();
    breakat(0x0154);
    std::string pcline, bcline;
    auto stops = run({[&](TFormdebugger& form) {
        pcline = form.registerline(5);
        bcline = form.registerline(1);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(window->debuggerstopped());
        form.runcommand();
    }});
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops[0].pc, 0x0154);
    EXPECT_EQ(stops[0].selected, 0x0154);
    EXPECT_EQ(stops[0].caption.rfind("rux debugger - ", 0), 0u) << stops[0].caption;
    EXPECT_EQ(pcline.substr(0, 8), "pc= 0154");
    EXPECT_EQ(bcline.substr(0, 6), "bc= 02");
    EXPECT_FALSE(window->debuggerstopped());
}

// The menu item (Esc with DebugEsc on ends in the same call) stops the
// running game at its next instruction; after Run nothing stays armed, so
// the machine leaves the slow debug mode.
TEST_F(debuggertest, DebuggerCommandStopsAtTheNextInstruction)
{
    start();
    run({}, 1);  // into the idle loop
    trigger("mnudebugger");
    auto stops = run({});
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0].pc == 0x0157 || stops[0].pc == 0x0158) << stops[0].pc;
    EXPECT_EQ(stops[0].selected, stops[0].pc);
    EXPECT_FALSE(window->loop().machine.debugmode);
}

// Each command from a break at `from`; the machine must stop next at `to`.
TEST_F(debuggertest, SteppingCommandsStopWhereExpected)
{
    struct tcase {
        const char* name;
        uint16_t from;
        std::function<void(TFormdebugger&)> command;
        uint16_t to;
    };
    const tcase cases[] = {
        {"trace into the call", 0x0154, [](TFormdebugger& f) { f.tracecommand(); }, 0x0160},
        {"next line over the call", 0x0154, [](TFormdebugger& f) { f.nextlinecommand(); }, 0x0157},
        {"step out past an inner call", 0x0160, [](TFormdebugger& f) { f.stepoutcommand(); }, 0x0157},
        {"run to the selected line", 0x0150,
         [](TFormdebugger& f) {
             for (int i = 0; i < 3; ++i)
                 f.codeview->select(f.codeview->selected() + 1);
             uint16_t address = 0;
             int32_t bank = 0;
             ASSERT_TRUE(f.selectedcode(address, bank));
             ASSERT_EQ(address, 0x0157);  // past LD B and CALL
             f.runtocursorcommand();
         },
         0x0157},
    };
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        breakat(c.from);
        auto stops = run({[&](TFormdebugger& form) {
            window->debuggerfrontend().owncore.clearbreakpoints();
            c.command(form);
        }});
        ASSERT_GE(stops.size(), 2u);
        EXPECT_EQ(stops[1].pc, c.to);
        EXPECT_EQ(stops[1].selected, c.to);
        window.reset();
    }
}

TEST_F(debuggertest, RegisterEditsThroughTheView)
{
    start();
    breakat(0x0157);
    std::deque<std::string> answers = {"1234", "zz", "", "0165", "1"};
    std::string bc, pc;
    int selected = -1;
    run({[&](TFormdebugger& form) {
        form.ask = [&](const std::string&) -> std::optional<std::string> {
            std::string a = answers.front();
            answers.pop_front();
            return a;
        };
        tgbcpu& cpu = window->loop().machine.cpu;
        form.editregister(1);
        EXPECT_EQ(cpu.bc(), 0x1234);
        form.editregister(1);  // not a number
        form.editregister(1);  // empty
        EXPECT_EQ(cpu.bc(), 0x1234);
        bc = form.registerline(1);
        form.editregister(5);
        EXPECT_EQ(cpu.PC, 0x0165);
        pc = form.registerline(5);
        uint16_t address = 0;
        int32_t bank = 0;
        if (form.selectedcode(address, bank))
            selected = address;
        form.editregister(6);
        EXPECT_TRUE(cpu.IME);
        window->debuggerfrontend().owncore.clearbreakpoints();
        form.runcommand();
    }});
    EXPECT_EQ(bc.substr(0, 8), "bc= 1234");
    EXPECT_EQ(pc.substr(0, 8), "pc= 0165");
    EXPECT_EQ(selected, 0x0165);
}

TEST_F(debuggertest, ToggleBreakpointOnTheSelectedLine)
{
    start();
    breakat(0x0150);
    auto stops = run({[&](TFormdebugger& form) {
        tdebuggercore& core = window->debuggerfrontend().owncore;
        core.clearbreakpoints();
        form.codeview->select(form.codeview->selected() + 2);  // 0154
        uint16_t address = 0;
        int32_t bank = 0;
        ASSERT_TRUE(form.selectedcode(address, bank));
        ASSERT_EQ(address, 0x0154);
        form.togglebreakpointcommand();
        EXPECT_NE(core.findbreakpoint(bank, address), nullptr);
        form.togglebreakpointcommand();
        EXPECT_EQ(core.findbreakpoint(bank, address), nullptr);
        form.togglebreakpointcommand();
        form.runcommand();
    }});
    ASSERT_GE(stops.size(), 2u);
    EXPECT_EQ(stops[1].pc, 0x0154);
}

// The break holds the frame loop inside a frame; closing the main window
// there must still end the loop and save the battery.
TEST_F(debuggertest, ClosingTheMainWindowInABreakEndsCleanly)
{
    testfgb& w = open();
    const uint8_t mbc1ramwithbattery = 0x03, eightkib = 0x02;
    std::string rom = writerom("held.gb", "HELD", false, mbc1ramwithbattery, eightkib);
    w.realloop = true;
    int frames = 0;
    w.everyframe = [&] {
        if (++frames != 3)
            return;
        w.loop().machine.writemem(0x0000, 0x0A);  // cartridge RAM on
        w.loop().machine.writemem(0xA000, 0x5A);
        w.opendebugger();
    };
    bool sawbreak = false;
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (w.debuggerstopped() && !sawbreak) {
            sawbreak = true;
            w.close();
        }
    });
    closer.start();
    ASSERT_TRUE(w.loadrom(rom, true, false));
    settle();

    EXPECT_TRUE(sawbreak);
    EXPECT_FALSE(w.debuggerstopped());
    EXPECT_FALSE(w.loop().running);
    EXPECT_FALSE(w.isVisible());
    std::vector<uint8_t> battery = readfile(dir.file("held.sav"), 65536);
    ASSERT_FALSE(battery.empty());
    EXPECT_EQ(battery[0], 0x5A);
}

// A pending step out is listed in the breakpoint window, so the user sees
// why the machine will stop; the break it ends takes it off the list.
TEST_F(debuggertest, BreakpointListShowsAPendingStepOut)
{
    start();
    breakat(0x0160);
    auto listed = [](TFormdebugger& form) {
        std::vector<std::string> lines;
        for (int i = 0; i < form.breakpointswindow().list->count(); ++i)
            lines.push_back(form.breakpointswindow().list->item(i)->text().toStdString());
        return lines;
    };
    std::vector<std::string> pending, done;
    auto stops = run({[&](TFormdebugger& form) {
                          window->debuggerfrontend().owncore.clearbreakpoints();
                          form.breakpointscommand();
                          form.stepoutcommand();
                          form.breakpointswindow().refreshlist();
                          pending = listed(form);
                      },
                      [&](TFormdebugger& form) {
                          done = listed(form);
                          form.runcommand();
                      }});
    ASSERT_GE(stops.size(), 2u);
    EXPECT_EQ(stops[1].pc, 0x0157);
    EXPECT_EQ(pending, std::vector<std::string>{"PC=any  (internal step out breakpoint)"});
    EXPECT_TRUE(done.empty());
}

}  // namespace
