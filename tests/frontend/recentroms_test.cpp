#include "frontend/recentroms.h"

#include <gtest/gtest.h>

#include "base/settings.h"

namespace {

TEST(recentroms, TheSameRomInAnotherCaseIsListedOnce)
{
    std::string recent[recentcount] = {"/roms/b.gb", "/ROMS/A.GB", "/roms/c.gb"};
    addrecent(recent, "/roms/a.gb");
    EXPECT_EQ(recent[0], "/roms/a.gb");
    EXPECT_EQ(recent[1], "/roms/b.gb");
    EXPECT_EQ(recent[2], "/roms/c.gb");
    EXPECT_EQ(recent[3], "");
}

TEST(recentroms, AFullListLosesItsOldestEntry)
{
    std::string recent[recentcount];
    for (int i = 0; i < recentcount; ++i) recent[i] = "/roms/" + std::to_string(i);
    addrecent(recent, "/roms/new");
    EXPECT_EQ(recent[0], "/roms/new");
    EXPECT_EQ(recent[1], "/roms/0");
    EXPECT_EQ(recent[9], "/roms/8");
}

TEST(recentroms, LongPathsAreShortenedAndStillFoundAgain)
{
    std::string recent[recentcount] = {"/roms/x.gb"};
    std::string longpath = "/" + std::string(300, 'r');
    addrecent(recent, longpath);
    addrecent(recent, longpath);
    EXPECT_EQ(recent[0].size(), maxsettingtext);
    EXPECT_EQ(recent[1], "/roms/x.gb");
    EXPECT_EQ(recent[2], "");
}

}  // namespace
