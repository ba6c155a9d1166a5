// Every file of each harness's corpus, through the harness's entry: what
// the fuzzers once found stays fixed, and the harnesses keep building.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cart/romarchive.h"
#include "cart/romload.h"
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

// The ROM loader's seeds hold cartridge images, so they are built here
// rather than kept in the corpus: the image alone, cut after its header,
// gzipped, and zipped after another file.
std::vector<uint8_t> compressed(const std::vector<uint8_t>& data, int windowbits)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowbits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&stream, data.size()) + 32);
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A zip archive of deflated entries: local headers and data, then the
// central directory and its end record.
std::vector<uint8_t> zipped(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
{
    std::vector<uint8_t> out, directory;
    for (const auto& file : files) {
        // Named, not bound: lambdas may not capture structured bindings in clang 14.
        const std::string& name = file.first;
        const std::vector<uint8_t>& data = file.second;
        const std::vector<uint8_t> packed = compressed(data, -MAX_WBITS);
        const uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        auto fields = [&](std::vector<uint8_t>& to) {
            put(to, 20, 2);  // version needed
            put(to, 0, 2);   // flags
            put(to, 8, 2);   // deflate
            put(to, 0, 4);   // time and date
            put(to, crc, 4);
            put(to, static_cast<uint32_t>(packed.size()), 4);
            put(to, static_cast<uint32_t>(data.size()), 4);
            put(to, static_cast<uint32_t>(name.size()), 2);
            put(to, 0, 2);  // extra field
        };
        put(out, 0x04034B50, 4);
        fields(out);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), packed.begin(), packed.end());
        put(directory, 0x02014B50, 4);
        put(directory, 20, 2);  // made by
        fields(directory);
        put(directory, 0, 2);  // comment
        put(directory, 0, 2);  // disk
        put(directory, 0, 2);  // internal attributes
        put(directory, 0, 4);  // external attributes
        put(directory, offset, 4);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    const uint32_t start = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put(out, 0x06054B50, 4);
    put(out, 0, 4);  // disk numbers
    put(out, static_cast<uint32_t>(files.size()), 2);
    put(out, static_cast<uint32_t>(files.size()), 2);
    put(out, static_cast<uint32_t>(directory.size()), 4);
    put(out, start, 4);
    put(out, 0, 2);  // comment
    return out;
}

TEST(FuzzCorpus, RomLoaderSeedsRunThroughTheHarness)
{
    const std::vector<uint8_t> image = fuzzrom();
    const std::string readme = "hello";
    const std::vector<uint8_t> gzipped = compressed(image, MAX_WBITS + 16);
    const std::vector<uint8_t> zip =
        zipped({{"readme.txt", std::vector<uint8_t>(readme.begin(), readme.end())}, {"game.gbc", image}});
    // The archives are seeds only if the loader finds the image in them.
    for (const std::vector<uint8_t>* archive : {&gzipped, &zip})
        EXPECT_EQ(unpackromarchive(*archive, maxromsize), image);
    for (const std::vector<uint8_t>& seed :
         {image, std::vector<uint8_t>(image.begin(), image.begin() + 0x150), gzipped, zip})
        EXPECT_EQ(fuzzromloader(seed.data(), seed.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzCorpus,
                         ::testing::Values(tharness{"savestate", fuzzsavestate}, tharness{"romloader", fuzzromloader},
                                           tharness{"battery", fuzzbattery}, tharness{"symbols", fuzzsymbols},
                                           tharness{"cheats", fuzzcheats}, tharness{"settings", fuzzsettings},
                                           tharness{"console", fuzzconsole}, tharness{"link", fuzzlink}),
                         [](const ::testing::TestParamInfo<tharness>& info) { return std::string(info.param.name); });

}  // namespace
