// Every file of each harness's corpus, through the harness's entry: what
// the fuzzers once found stays fixed, and the harnesses keep building.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/fuzzentry.h"

namespace fs = std::filesystem;

namespace {

struct tharness {
    const char* name;
    int (*entry)(const uint8_t* data, size_t size);
};

class FuzzCorpus : public ::testing::TestWithParam<tharness> {};

TEST_P(FuzzCorpus, EveryFileRunsThroughTheHarness)
{
    fs::path folder = fs::path(RUX_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / GetParam().name;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    bool any = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(GetParam().entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        any = true;
    }
    EXPECT_TRUE(any) << "an empty corpus tests nothing";
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzCorpus,
                         ::testing::Values(tharness{"savestate", fuzzsavestate}, tharness{"romloader", fuzzromloader},
                                           tharness{"battery", fuzzbattery}, tharness{"symbols", fuzzsymbols},
                                           tharness{"cheats", fuzzcheats}, tharness{"settings", fuzzsettings},
                                           tharness{"console", fuzzconsole}, tharness{"link", fuzzlink}),
                         [](const ::testing::TestParamInfo<tharness>& info) { return std::string(info.param.name); });

}  // namespace
