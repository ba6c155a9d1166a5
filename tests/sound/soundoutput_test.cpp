#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "sound/soundoutputdiskwav.h"
#include "sound/soundoutputgroup.h"
#include "sound/soundoutputnull.h"
#include "tests/sound/captureoutput.h"

namespace {

namespace fs = std::filesystem;

class wavtest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("rux-wav-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<uint8_t> read(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes)
    {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | b[at + i];
        return v;
    }

    fs::path dir;
};

TEST_F(wavtest, StoppedRecordingHasAValidHeader)
{
    struct format {
        int32_t channels, bytes;
        double rate;
    };
    for (format f : {format{2, 2, 44100}, format{1, 1, 22050.4}, format{2, 1, 8000}}) {
        Tsoundoutputdiskwav w;
        w.filename = (dir / "a.wav").string();
        w.channels = f.channels;
        w.bytespersample = f.bytes;
        w.samplerate = f.rate;
        w.setpagesize(100);
        ASSERT_TRUE(w.init());
        std::vector<uint8_t> page(w.pagebytes(), 0x5A);
        for (int i = 0; i < 3; ++i)
            w.writepage(page.data());
        w.shutdown();

        auto b = read(w.filename);
        uint32_t data = 3 * 100 * f.channels * f.bytes;
        ASSERT_EQ(b.size(), 46 + data);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le(b, 4, 4), 38 + data);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le(b, 16, 4), 18u);
        EXPECT_EQ(le(b, 20, 2), 1u);
        EXPECT_EQ(le(b, 22, 2), uint32_t(f.channels));
        uint32_t rate = static_cast<uint32_t>(f.rate + 0.5);
        EXPECT_EQ(le(b, 24, 4), rate);
        EXPECT_EQ(le(b, 28, 4), rate * f.channels * f.bytes);
        EXPECT_EQ(le(b, 32, 2), uint32_t(f.channels * f.bytes));
        EXPECT_EQ(le(b, 34, 2), uint32_t(8 * f.bytes));
        EXPECT_EQ(le(b, 36, 2), 0u);
        EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "data");
        EXPECT_EQ(le(b, 42, 4), data);
        EXPECT_EQ(b[46], 0x5A);
    }
}

TEST_F(wavtest, UnfinishedRecordingHasZeroSizes)
{
    Tsoundoutputdiskwav w;
    w.filename = (dir / "b.wav").string();
    w.init();
    std::fflush(nullptr);
    auto b = read(w.filename);
    ASSERT_EQ(b.size(), 46u);
    EXPECT_EQ(le(b, 4, 4), 0u);
    EXPECT_EQ(le(b, 42, 4), 0u);
}

TEST_F(wavtest, UnwritableFileFailsWithItsName)
{
    Tsoundoutputdiskwav w;
    w.filename = (dir / "missing" / "c.wav").string();
    try {
        w.init();
        FAIL() << "opening must fail";
    } catch (const tsounderror& e) {
        EXPECT_EQ(std::string(e.what()), "failed to open file " + w.filename + " for write: cannot open file");
    }
    EXPECT_FALSE(w.active);
}

TEST_F(wavtest, EmptyFileNameRecordsNothing)
{
    Tsoundoutputdiskwav w;
    w.filename.clear();
    EXPECT_FALSE(w.init());
    EXPECT_FALSE(w.active);
    std::vector<uint8_t> page(w.pagebytes());
    w.writepage(page.data());  // ignored
}

TEST_F(wavtest, PageSizeChangesWaitForTheNextStart)
{
    Tsoundoutputdiskwav w;
    w.filename = (dir / "d.wav").string();
    w.setpagesize(16);
    w.init();
    w.setpagesize(32);
    w.setpagecount(8);
    EXPECT_EQ(w.getpagesize(), 16);
    EXPECT_EQ(w.pagecount, 2);
    std::vector<uint8_t> page(64);
    w.writepage(page.data());
    w.shutdown();
    EXPECT_EQ(read(w.filename).size(), 46u + 16);
    w.setpagesize(32);
    EXPECT_EQ(w.getpagesize(), 32);
}

TEST(soundoutput, InitSettlesTheIntegerRate)
{
    struct ratecase {
        double samplerate;
        int32_t intrate;
        double rate;
        int32_t expected;
    };
    const ratecase cases[] = {
        {44100, 0, 44100, 44100},
        {22050.6, 0, 22050.6, 22051},
        {0, 8000, 8000, 8000},    // only the integer rate given
        {11025, 8000, 11025, 11025},
    };
    for (const ratecase& c : cases) {
        Tsoundoutput o;
        o.samplerate = c.samplerate;
        o.intrate = c.intrate;
        EXPECT_TRUE(o.init());
        EXPECT_TRUE(o.active);
        EXPECT_EQ(o.intrate, c.expected);
        EXPECT_EQ(o.samplerate, c.rate);
    }
}

TEST(soundoutput, NullSinkCountsOnlyWhileRunning)
{
    tsoundoutputnull o;
    std::vector<uint8_t> page(o.pagebytes());
    o.writepage(page.data());
    o.init();
    o.writepage(page.data());
    o.writepage(page.data());
    o.shutdown();
    o.writepage(page.data());
    EXPECT_EQ(o.pageswritten, 2);
    EXPECT_FALSE(o.pacesoutput());
}

// Records the order in which members hear of things.
class loggedoutput : public tcaptureoutput {
public:
    loggedoutput(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    bool init() override
    {
        log.push_back("init " + name);
        if (broken)
            fail("broken " + name);
        return Tsoundoutput::init();
    }
    void writepage(const uint8_t* buffer) override
    {
        log.push_back("page " + name);
        tcaptureoutput::writepage(buffer);
    }
    int32_t getpagesize() override { return paces ? 77 : pagesize; }

    std::string name;
    std::vector<std::string>& log;
    bool broken = false;
};

struct grouprig {
    loggedoutput* add(const std::string& name, bool paces = false)
    {
        auto o = std::make_unique<loggedoutput>(name, log);
        o->paces = paces;
        loggedoutput* p = o.get();
        group.addmember(std::move(o));
        return p;
    }
    std::vector<std::string> log;
    tsoundoutputgroup group;
};

TEST(soundoutputgroup, EmptyGroupFails)
{
    tsoundoutputgroup g;
    try {
        g.init();
        FAIL() << "an empty group must not start";
    } catch (const tsounderror& e) {
        EXPECT_STREQ(e.what(), "no items in group");
    }
    EXPECT_FALSE(g.active);
}

TEST(soundoutputgroup, MembersGetTheFormatAndEveryPageLastAddedFirst)
{
    grouprig r;
    loggedoutput* a = r.add("a");
    loggedoutput* b = r.add("b");
    r.group.samplerate = 32000;
    r.group.channels = 2;
    r.group.bytespersample = 2;
    r.group.setpagesize(10);
    r.group.setpagecount(4);
    ASSERT_TRUE(r.group.init());
    std::vector<uint8_t> page(40, 7);
    r.group.writepage(page.data());
    r.group.shutdown();
    r.group.writepage(page.data());

    EXPECT_EQ(r.log, (std::vector<std::string>{"init b", "init a", "page b", "page a"}));
    for (loggedoutput* m : {a, b}) {
        EXPECT_EQ(m->intrate, 32000);
        EXPECT_EQ(m->channels, 2);
        EXPECT_EQ(m->bytespersample, 2);
        EXPECT_EQ(m->pagesize, 10);
        EXPECT_EQ(m->pagecount, 4);
        EXPECT_FALSE(m->active);
        ASSERT_EQ(m->pages.size(), 1u);
        EXPECT_EQ(m->pages[0], page);
    }
    EXPECT_FALSE(r.group.pacesoutput());
    EXPECT_EQ(r.group.getpagesize(), 10);
}

TEST(soundoutputgroup, FirstPacingMemberPacesTheGroup)
{
    grouprig r;
    r.add("file");
    loggedoutput* device = r.add("device", true);
    loggedoutput* second = r.add("second device", true);
    EXPECT_EQ(r.group.pacer, device);
    EXPECT_TRUE(r.group.pacesoutput());
    int asked = 0;
    r.group.pagecallback = [&] { ++asked; };
    r.group.init();
    ASSERT_TRUE(device->pagecallback);
    device->pagecallback();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(second->pagecallback);
    EXPECT_EQ(r.group.getpagesize(), 77);

    r.group.pacer = nullptr;  // device and file together: the producer pushes
    EXPECT_FALSE(r.group.pacesoutput());
}

TEST(soundoutputgroup, FailingMemberLeavesNothingRunning)
{
    grouprig r;
    r.add("a")->broken = true;
    loggedoutput* b = r.add("b");
    try {
        r.group.init();
        FAIL() << "the group must fail with its member";
    } catch (const tsounderror& e) {
        EXPECT_STREQ(e.what(), "broken a");
    }
    EXPECT_FALSE(b->active);
    EXPECT_FALSE(r.group.active);
}

}  // namespace
