/*
 * Exercises tsoundoutputsdl on SDL's dummy audio driver. It covers the format checks in init,
 * starting, stopping and restarting, page requests delivered by pumpall on the calling thread, and
 * the whole chain from tgbsoundrux through the device. makedevice builds a 44.1 kHz stereo device
 * with four pages, not yet started.
 */
#include "platform/sdl/soundoutputsdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "sound/gbsoundrux.h"

namespace {

// The dummy driver plays into nothing at real-time pace, so no sound card
// is needed; CTest sets it too.
const bool dummydriver = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

std::unique_ptr<tsoundoutputsdl> makedevice(int32_t pagesize = 256, int32_t bytes = 2)
{
    auto d = std::make_unique<tsoundoutputsdl>();
    d->samplerate = 44100;
    d->channels = 2;
    d->bytespersample = bytes;
    d->setpagecount(4);
    d->setpagesize(pagesize);
    return d;
}

TEST(soundoutputsdl, RejectsFormatsItCannotPlay)
{
    struct badcase {
        int32_t pagecount, pagesize, bytes;
        const char* message;
    };
    const badcase cases[] = {
        {0, 256, 2, "wrong number of pages or wrong page size"},
        {4, 0, 2, "wrong number of pages or wrong page size"},
        {4, 256, 3, "wrong sample size"},
    };
    for (const badcase& c : cases) {
        auto d = makedevice(c.pagesize, c.bytes);
        // Setting the page count after makedevice lets each case break exactly one value.
        d->setpagecount(c.pagecount);
        try {
            d->init();
            FAIL() << c.message;
        } catch (const tsounderror& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A rejected format leaves the device inactive.
        EXPECT_FALSE(d->active);
    }
}

TEST(soundoutputsdl, StartsAndStopsOnTheDummyDriver)
{
    for (int32_t bytes : {1, 2}) {
        auto d = makedevice(256, bytes);
        ASSERT_TRUE(d->init()) << bytes;
        EXPECT_TRUE(d->active);
        EXPECT_TRUE(d->pacesoutput());
        // A second shutdown must be harmless, and a stopped device must start again.
        d->shutdown();
        d->shutdown();
        EXPECT_FALSE(d->active);
        ASSERT_TRUE(d->init()) << "a stopped device starts again";
    }
}

// The device asks for pages through pump() on the calling thread only.
TEST(soundoutputsdl, PumpAsksForAPagePerPlayedPageOnTheMainThread)
{
    auto d = makedevice(64);
    int asked = 0;
    bool elsewhere = false;
    auto main = std::this_thread::get_id();
    // A page of 64 frames at 2 channels of 2 bytes each is 256 bytes.
    std::vector<uint8_t> page(64 * 4, 0);
    // Each request writes one page, which keeps the ring full. elsewhere records any call made off
    // the test thread.
    d->pagecallback = [&] {
        ++asked;
        elsewhere |= std::this_thread::get_id() != main;
        d->writepage(page.data());
    };
    d->init();
    // Four pages fill the ring before the loop waits for eight requests, that is, two full turns
    // of the ring.
    for (int i = 0; i < 4; ++i)
        d->writepage(page.data());
    // Eight 64-frame pages last about 11.6 ms at 44100 Hz, so the 20-second deadline only guards
    // against a hung driver.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (asked < 8 && std::chrono::steady_clock::now() < deadline) {
        tsoundoutputsdl::pumpall();
        SDL_Delay(2);
    }
    EXPECT_GE(asked, 8);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(d->droppedpages, 0) << "one page per played page keeps the ring exactly full";

    d->shutdown();
    int before = asked;
    // After shutdown, waiting 20 ms and pumping must bring no new request.
    SDL_Delay(20);
    tsoundoutputsdl::pumpall();
    EXPECT_EQ(asked, before) << "a stopped device asks for nothing";
}

// The whole chain as the desktop program runs it: the APU feeds the device
// and the device paces the APU.
TEST(soundoutputsdl, ApuPlaysThroughTheDevice)
{
    tgbsoundrux apu;
    apu.reset();
    auto d = makedevice(128);
    tsoundoutputsdl* device = d.get();
    apu.attachoutput(std::move(d));
    apu.startoutput();
    EXPECT_EQ(device->droppedpages, 0) << "the starting silence fills the ring";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // No emulation runs, so each page request finds too few samples and counts as an underrun.
    while (apu.underruns < 3 && std::chrono::steady_clock::now() < deadline) {
        tsoundoutputsdl::pumpall();
        SDL_Delay(2);
    }
    EXPECT_GE(apu.underruns, 3) << "with emulation stopped every page asked for is short";
    EXPECT_EQ(device->droppedpages, 0);
    apu.stopoutput();
    // stopoutput detaches the device from the APU. device is not used after this point.
    EXPECT_EQ(apu.getoutput(), nullptr);
}

}  // namespace
