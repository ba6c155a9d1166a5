/*
 * Checks tsoundring, the page ring between the sound code and the device. setup takes the page
 * count, page bytes and a silence byte. write adds a page or returns false when the ring is full,
 * and read fills a device buffer of any length. takeconsumed reports finished pages, at most its
 * argument per call.
 */
#include "platform/sdl/soundring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> page(uint8_t value) { return std::vector<uint8_t>(4, value); }

std::vector<uint8_t> read(tsoundring& r, int32_t len)
{
    // The 0xEE fill makes any byte that read left untouched visible.
    std::vector<uint8_t> out(len, 0xEE);
    r.read(out.data(), len);
    return out;
}

TEST(soundring, DeviceReadsPagesInOrderAcrossItsOwnChunks)
{
    tsoundring r;
    r.setup(2, 4, 128);
    ASSERT_TRUE(r.write(page(1).data()));
    ASSERT_TRUE(r.write(page(2).data()));
    // The reads of 3, 3 and 2 bytes cross page boundaries. A page counts as consumed only once its
    // last byte is read.
    EXPECT_EQ(read(r, 3), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(r.takeconsumed(2), 0) << "a page counts once fully played";
    EXPECT_EQ(read(r, 3), (std::vector<uint8_t>{1, 2, 2}));
    EXPECT_EQ(r.takeconsumed(2), 1);
    EXPECT_EQ(read(r, 2), (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(r.takeconsumed(2), 1);
    EXPECT_EQ(r.takeconsumed(2), 0);
}

TEST(soundring, EmptyRingPlaysSilenceWithoutCountingIt)
{
    tsoundring r;
    r.setup(2, 4, 128);
    r.write(page(9).data());
    // Past the single page, the read is padded with the silence byte 128, and the padding counts
    // as no page.
    EXPECT_EQ(read(r, 6), (std::vector<uint8_t>{9, 9, 9, 9, 128, 128}));
    EXPECT_EQ(r.takeconsumed(2), 1);
    r.write(page(3).data());
    EXPECT_EQ(read(r, 4), page(3)) << "a late page still plays whole";
}

TEST(soundring, FullRingDropsPagesUntilOneIsPlayed)
{
    tsoundring r;
    r.setup(2, 4, 0);
    EXPECT_TRUE(r.write(page(1).data()));
    EXPECT_TRUE(r.write(page(2).data()));
    EXPECT_FALSE(r.write(page(3).data()));
    read(r, 4);
    EXPECT_TRUE(r.write(page(4).data()));
    // Page 3 was dropped, so 2 and then 4 remain.
    EXPECT_EQ(read(r, 8), (std::vector<uint8_t>{2, 2, 2, 2, 4, 4, 4, 4}));
}

TEST(soundring, ConsumedCountIsCappedPerCall)
{
    tsoundring r;
    r.setup(4, 4, 0);
    for (int i = 0; i < 4; ++i)
        r.write(page(1).data());
    read(r, 16);
    // Four pages finished, but a cap of 3 reports 3, and the fourth is never reported.
    EXPECT_EQ(r.takeconsumed(3), 3);
    EXPECT_EQ(r.takeconsumed(3), 0) << "pages beyond the cap are not reported later";
}

}  // namespace
