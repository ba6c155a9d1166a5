// Execution and access breakpoints and the exception watches: each stops
// at the right instruction, before its access takes effect.
#include "base/settings.h"
#include "debugfixture.h"

namespace {

// 0150 LD A,11 ; 0152 LD (C000),A ; 0155 LD A,(C000) ; 0158 INC A ;
// 0159 JR 0158
const tcode program = {0x3E, 0x11, 0xEA, 0x00, 0xC0, 0xFA, 0x00, 0xC0, 0x3C, 0x18, 0xFD};

struct tbreakcase {
    const char* name;
    std::function<void(class Breakpoints&)> arm;
    int reason;  // of the first stop, breaknone = never stops
    int32_t pc;
};

class Breakpoints : public tdebugtest, public ::testing::WithParamInterface<tbreakcase> {
public:
    using tdebugtest::breakat;
    using tdebugtest::dbg;
    using tdebugtest::watchat;
};

TEST_P(Breakpoints, FirstStop)
{
    activesettings.UninitedWRAM = 1;
    activesettings.WRAMinitvalue = "A5";
    startdebug(program);
    GetParam().arm(*this);
    uint8_t atstop = 0;
    front.onstop = [&](tscriptedfront& f) {
        atstop = read(0xC000);
        f.owncore.clearbreakpoints();
        f.owncore.clearaccessbreakpoints();
        f.run();
    };
    runframes(2);
    if (GetParam().reason == breaknone) {
        EXPECT_TRUE(front.stops.empty());
        return;
    }
    ASSERT_EQ(front.stops.size(), 1u);
    EXPECT_EQ(front.stops[0].reason, GetParam().reason);
    EXPECT_EQ(front.stops[0].pc, GetParam().pc);
    EXPECT_EQ(atstop, front.stops[0].pc <= 0x0152 ? 0xA5 : 0x11) << "the write has not happened at the stop";
    EXPECT_EQ(read(0xC000), 0x11) << "and happens after it";
}

const tbreakcase breakcases[] = {
    {"Execution", [](Breakpoints& t) { t.breakat(0x0155); }, breakbreakpoint, 0x0155},
    {"ExecutionAnyBankOutsideBanks", [](Breakpoints& t) { t.breakat(0x0158, 0); }, breakbreakpoint, 0x0158},
    {"ExecutionWrongBank", [](Breakpoints& t) { t.breakat(0x0158, 3); }, breaknone, 0},
    {"DisabledExecution", [](Breakpoints& t) { t.breakat(0x0155).disabled = true; }, breaknone, 0},
    {"Write", [](Breakpoints& t) { t.watchat(0xC000, 0xC000, false, true); }, breakaccess, 0x0152},
    {"Read", [](Breakpoints& t) { t.watchat(0xC000, 0xC000, true, false); }, breakaccess, 0x0155},
    {"ReadWriteRange", [](Breakpoints& t) { t.watchat(0xBFF0, 0xC0FF, true, true); }, breakaccess, 0x0152},
    {"RangeBeside", [](Breakpoints& t) { t.watchat(0xC001, 0xC0FF, true, true); }, breaknone, 0},
    {"Execute", [](Breakpoints& t) { t.watchat(0x0158, 0x0158, false, false, true); }, breakaccess, 0x0158},
    {"ExecuteOperandFetch", [](Breakpoints& t) { t.watchat(0x0156, 0x0156, false, false, true); }, breakaccess, 0x0155},
    {"ReadIsNoFetch", [](Breakpoints& t) { t.watchat(0x0158, 0x0158, true, false); }, breaknone, 0},
    {"WriteOfValue", [](Breakpoints& t) { t.watchat(0xC000, 0xC000, false, true).value = 0x11; }, breakaccess, 0x0152},
    {"WriteOfOtherValue", [](Breakpoints& t) { t.watchat(0xC000, 0xC000, false, true).value = 0x12; }, breaknone, 0},
    {"WriteInBank", [](Breakpoints& t) {
         auto& bp = t.watchat(0xC000, 0xC000, false, true);
         bp.banklo = bp.bankhi = 0;
     }, breakaccess, 0x0152},
    {"WriteInOtherBank", [](Breakpoints& t) {
         auto& bp = t.watchat(0xC000, 0xC000, false, true);
         bp.banklo = bp.bankhi = 1;
         t.dbg().updateaccessmaps();
     }, breaknone, 0},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Breakpoints, ::testing::ValuesIn(breakcases),
                         [](const auto& info) { return std::string(info.param.name); });

using Debugger = tdebugtest;

// A breakpoint in the switchable ROM area fires only in its bank.
TEST_F(Debugger, BankOfBreakpoint)
{
    for (int32_t bank : {-1, 1, 2}) {
        startdebug({0xC3, 0x00, 0x40}, {{0x4000, {0x00, 0x18, 0xFD}}});
        breakat(0x4001, bank);
        runframes(1);
        EXPECT_EQ(front.stops.empty(), bank == 2) << "bank " << bank;
        front.stops.clear();
    }
}

// A condition fires when it turns true, and again only after it was
// seen false in between.
TEST_F(Debugger, ConditionFiresOnRisingEdge)
{
    startdebug(program);
    tbreakpoint& bp = breakat(0x0158);
    ASSERT_TRUE(dbg().parsecondition("A=$15", bp));
    std::vector<uint8_t> seen;
    front.onstop = [&](tscriptedfront& f) {
        seen.push_back(gb->cpu.A);
        f.run();
    };
    runframes(3);
    ASSERT_GE(seen.size(), 2u) << "A wraps round many times in three frames";
    for (uint8_t a : seen)
        EXPECT_EQ(a, 0x15);
}

TEST_F(Debugger, ChangedConditionFiresOnEachChange)
{
    startdebug(program);
    tbreakpoint& bp = breakat(0x0155);
    ASSERT_TRUE(dbg().parsecondition("($C000)", bp));
    runframes(2);
    ASSERT_EQ(front.stops.size(), 1u) << "C000 changed once, from its power-on value";
}

// Starting an OAM DMA replays the copy: watches on the source and on OAM
// see the transfer start; a source of E000 and above is not replayed.
TEST_F(Debugger, OamDmaReplay)
{
    struct {
        uint8_t page;
        uint16_t lo, hi;
        bool read;
        bool stops;
    } cases[] = {
        {0xC1, 0xC150, 0xC150, true, true},
        {0xC1, 0xFE9F, 0xFE9F, false, true},
        {0xC1, 0xC200, 0xC2FF, true, false},
        {0xE0, 0xFE00, 0xFE9F, false, false},
    };
    for (const auto& c : cases) {
        // LD A,page ; LDH (46),A ; JR -2
        startdebug({0x3E, c.page, 0xE0, 0x46, 0x18, 0xFE});
        watchat(c.lo, c.hi, c.read, !c.read);
        runframes(1);
        ASSERT_EQ(front.stops.size(), c.stops ? 1u : 0u) << std::hex << c.lo;
        if (c.stops) {
            EXPECT_EQ(front.stops[0].pc, 0x0152);
        }
    }
}

struct twatchcase {
    const char* name;
    std::function<void()> settings;
    tcode code;
    int reason;  // breaknone = no stop
    int32_t pc;
    thw hw = thw::dmg;
};

class Watches : public tdebugtest, public ::testing::WithParamInterface<twatchcase> {
protected:
    tsgb receiver;  // the real packet receiver, not the fixture's recorder
};

TEST_P(Watches, Stop)
{
    GetParam().settings();
    startdebug(GetParam().code + tcode{0x18, 0xFE}, {}, GetParam().hw);
    gb->sgb = &receiver;
    runframes(2);
    if (GetParam().reason == breaknone) {
        EXPECT_TRUE(front.stops.empty()) << (front.stops.empty() ? "" : front.stops[0].text);
        return;
    }
    ASSERT_FALSE(front.stops.empty());
    EXPECT_EQ(front.stops[0].reason, GetParam().reason);
    EXPECT_EQ(front.stops[0].text, dbg().reasontext(GetParam().reason));
    EXPECT_EQ(front.stops[0].pc, GetParam().pc);
}

const twatchcase watchcases[] = {
    {"UninitedWram", [] { activesettings.DebugWRAMbreak = true; }, {0x00, 0xFA, 0x00, 0xD0}, breakwraminit, 0x0151},
    {"WrittenWram", [] { activesettings.DebugWRAMbreak = true; }, {0xEA, 0x00, 0xD0, 0xFA, 0x00, 0xD0}, breaknone, 0},
    {"UninitedHram", [] { activesettings.DebugWRAMbreak = true; }, {0xF0, 0x90}, breakhraminit, 0x0150},
    {"WrittenHram", [] { activesettings.DebugWRAMbreak = true; }, {0xE0, 0x90, 0xF0, 0x90}, breaknone, 0},
    {"EchoRam", [] { activesettings.DebugEcho = true; }, {0x00, 0x00, 0xFA, 0x00, 0xE0}, breakecho, 0x0152},
    {"NoEchoWatch", [] {}, {0xFA, 0x00, 0xE0}, breaknone, 0},
    // DI ; LD A,1 ; LDH (FF),A ; LDH (0F),A ; HALT ; byte after it
    {"HaltBug", [] { activesettings.DebugHaltBugBreak = true; },
     {0xF3, 0x3E, 0x01, 0xE0, 0xFF, 0xE0, 0x0F, 0x76, 0x3C}, breakhaltbug, 0x0157},
    {"HaltBugBeforeNop", [] { activesettings.DebugHaltBugBreak = true; },
     {0xF3, 0x3E, 0x01, 0xE0, 0xFF, 0xE0, 0x0F, 0x76, 0x00}, breaknone, 0},
    {"HaltWithInterruptsOn", [] { activesettings.DebugHaltBugBreak = true; },
     {0xFB, 0x3E, 0x01, 0xE0, 0xFF, 0xE0, 0x0F, 0x76, 0x3C}, breaknone, 0},
    // LCD off in the middle of a line, after the first frame's short VBlank:
    // LD B,20 ; DEC B ; JR NZ,-3 ; LD A,11 ; LDH (40),A
    {"LcdOffOutsideVblank", [] { activesettings.DebugDisableLCD = true; },
     {0x06, 0x20, 0x05, 0x20, 0xFD, 0x3E, 0x11, 0xE0, 0x40}, breaklcdoff, 0x0157},
    // Reset pulse (P1 00 -> 30), then the first bit begins: LD A,00 ;
    // LDH (00),A ; LD A,30 ; LDH (00),A ; LD A,20 ; LDH (00),A
    {"SgbTransferStart", [] { activesettings.DebugSgbStartBreak = true; },
     {0x3E, 0x00, 0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00, 0x3E, 0x20, 0xE0, 0x00}, breaksgbtransfer, 0x015A, thw::sgb},
    {"SgbWatchOff", [] {},
     {0x3E, 0x00, 0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00, 0x3E, 0x20, 0xE0, 0x00}, breaknone, 0, thw::sgb},
    {"SgbWatchOutsideSgbMode", [] { activesettings.DebugSgbStartBreak = true; },
     {0x3E, 0x00, 0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00, 0x3E, 0x20, 0xE0, 0x00}, breaknone, 0},
    // The reset pulse ends straight into a data pulse: no packet starts.
    {"SgbResetIntoDataPulse", [] { activesettings.DebugSgbStartBreak = true; },
     {0x3E, 0x00, 0xE0, 0x00, 0x3E, 0x10, 0xE0, 0x00, 0x3E, 0x30, 0xE0, 0x00}, breaknone, 0, thw::sgb},
    // In pixel transfer: LDH A,(41) ; AND 3 ; CP 3 ; JR NZ,-8 ; then XOR A ;
    // LDH (55),A starts a general-purpose DMA into locked VRAM.
    {"GeneralDmaInPixelTransfer", [] { activesettings.DebugVRAMbreak = activesettings.EmulateInaccVRAM = true; },
     {0xF0, 0x41, 0xE6, 0x03, 0xFE, 0x03, 0x20, 0xF8, 0xAF, 0xE0, 0x55}, breakvram, 0x0159, thw::gbc},
    {"HblankDmaInPixelTransfer", [] { activesettings.DebugVRAMbreak = activesettings.EmulateInaccVRAM = true; },
     {0xF0, 0x41, 0xE6, 0x03, 0xFE, 0x03, 0x20, 0xF8, 0x3E, 0x80, 0xE0, 0x55}, breaknone, 0, thw::gbc},
    {"GeneralDmaInVblank", [] { activesettings.DebugVRAMbreak = activesettings.EmulateInaccVRAM = true; },
     {0xAF, 0xE0, 0x55}, breaknone, 0, thw::gbc},
    // An HBlank DMA of 16 blocks is running: the write only stops it.
    {"StopHblankDmaInPixelTransfer", [] { activesettings.DebugVRAMbreak = activesettings.EmulateInaccVRAM = true; },
     {0x3E, 0x8F, 0xE0, 0x55, 0xF0, 0x41, 0xE6, 0x03, 0xFE, 0x03, 0x20, 0xF8, 0xAF, 0xE0, 0x55}, breaknone, 0, thw::gbc},
};

INSTANTIATE_TEST_SUITE_P(Exceptions, Watches, ::testing::ValuesIn(watchcases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Debugger, InvalidOpcode)
{
    startdebug({0x00, 0xD3});
    gb->debugmode = true;  // as the machine sets it when the CPU meets one
    runframes(1);
    ASSERT_FALSE(front.stops.empty());
    EXPECT_EQ(front.stops[0].reason, breakinvalidopcode);
    EXPECT_EQ(front.stops[0].pc, 0x0151);
}

TEST_F(Debugger, ReasonTexts)
{
    tdebuggercore core;
    const std::pair<int, const char*> cases[] = {
        {0, ""}, {1, "breakpoint"}, {4, ""}, {5, "access"}, {11, "unknown error"},
        {16, "step out"}, {21, "reading unitialized OAM"}, {22, "unknown error"}, {-1, "unknown error"},
    };
    for (const auto& [reason, text] : cases)
        EXPECT_EQ(core.reasontext(reason), text) << reason;
}

// Debug mode is on exactly while something needs the per-instruction check.
TEST_F(Debugger, DebugModeFollowsWhatIsArmed)
{
    startdebug(program);
    EXPECT_FALSE(gb->debugmode);
    tbreakpoint& bp = breakat(0x0155);
    EXPECT_TRUE(gb->debugmode);
    bp.disabled = true;
    dbg().updateexecmap();
    EXPECT_FALSE(gb->debugmode);
    watchat(0xC000, 0xC000, true, false);
    EXPECT_TRUE(gb->debugmode);
    dbg().clearaccessbreakpoints();
    dbg().clearbreakpoints();
    EXPECT_FALSE(gb->debugmode);
}

}  // namespace

// The profiler counts each instruction's runs; a range is a straight run of
// instructions that ran equally often, and the report says what it left
// out.
TEST_F(Debugger, ProfilerRangesCountRuns)
{
    startdebug({0x06, 0x03,    // LD B,3
                0x05,          // 0152: DEC B
                0x20, 0xFD,    // JR NZ,0152
                0x18, 0xFE});  // 0155: JR 0155
    dbg().profilerstart(profilelogging);
    runframes(1);
    const std::vector<tdebuggercore::tprofilerange> ranges = dbg().profilerranges();
    ASSERT_EQ(ranges.size(), 4u);
    const std::pair<uint16_t, uint16_t> places[] = {{0x0100, 0x0100}, {0x0150, 0x0150}, {0x0152, 0x0153},
                                                    {0x0155, 0x0155}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ranges[i].bank, 0);
        EXPECT_EQ(ranges[i].first, places[i].first);
        EXPECT_EQ(ranges[i].last, places[i].second);
    }
    EXPECT_EQ(ranges[2].runs, 3u);
    EXPECT_GT(ranges[3].runs, 1000u);

    dbg().symbols.add(0, 0x0152, "Loop");
    EXPECT_EQ(dbg().profilerreport(3), "5 addresses seen in 4 ranges\n"
                                       "  00:0100  1x\n"
                                       "  00:0150  1x\n"
                                       "  00:0152-0153  3x  Loop\n"
                                       "  ... 1 more ranges left out\n");
    dbg().profilerclear();
    EXPECT_EQ(dbg().profilerreport(3), "0 addresses seen in 0 ranges\n");
}
