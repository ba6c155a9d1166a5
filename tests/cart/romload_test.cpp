#include "cart/romload.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "cart/cartmbc3timer.h"
#include "cartfixture.h"

namespace {

using tmutation = std::function<void(std::vector<uint8_t>&)>;

struct twarningcase {
    const char* name;
    timagespec spec;
    tmutation mutate;
    const char* warnings;
    const char* mapper;
};

const char* const okverdict = "A real gameboy wouldn't care.";

const twarningcase warningcases[] = {
    {"clean", {}, nullptr, "", "(no_MBC)"},
    {"nombcbutlarge", {.romsize = 65536}, nullptr,
     "Header says to use no MBC but rom size requires MBC\r\nA real gameboy wouldn't care.",
     "pdrom"},
    {"logo", {},
     [](auto& im) {
         im[0x110] ^= 1;
         fixchecksums(im);
     },
     "Logo check fails.\r\nThis rom would not work on a real gameboy.", "(no_MBC)"},
    {"headerchecksum", {},
     [](auto& im) {
         im[0x14D]++;
         fixchecksums(im, false);
     },
     "Header checksum fails.\r\nThis rom would not work on a real gameboy.", "(no_MBC)"},
    {"globalchecksum", {}, [](auto& im) { im[0x14F]++; },
     "ROM checksum fails.\r\nA real gameboy wouldn't care.", "(no_MBC)"},
    {"sizemismatch", {.type = 0x01},
     [](auto& im) {
         im[0x148] = 1;
         fixchecksums(im);
     },
     "Rom size in header does not match actual rom size.\r\nA real gameboy wouldn't care.",
     "MBC1"},
    {"unknownsize", {.type = 0x01},
     [](auto& im) {
         im[0x148] = 0x60;
         fixchecksums(im);
     },
     "Unsupported ROM size\r\nRom size in header does not match actual rom size.\r\n"
     "A real gameboy wouldn't care.",
     "MBC1"},
    {"unknowntype", {.type = 0x20, .ramcode = 2}, nullptr,
     "Unsupported cart type: 20\r\nA real gameboy wouldn't care.", "pdrom"},
    {"unknowntypehex", {.type = 0xAB}, nullptr,
     "Unsupported cart type: AB\r\nA real gameboy wouldn't care.", "pdrom"},
    // Only a cartridge without a mapper is told its size needs one.
    {"unknowntypelarge", {.type = 0x20, .romsize = 65536}, nullptr,
     "Unsupported cart type: 20\r\nA real gameboy wouldn't care.", "pdrom"},
    {"unknownramsize", {.type = 0x03, .ramcode = 0x09}, nullptr,
     "Unsupported RAM size\r\nA real gameboy wouldn't care.", "MBC1"},
    {"sachen", {.type = 0x13, .romsize = 65536},
     [](auto& im) {
         im[0x104] = 0x7C, im[0x105] = 0xE7, im[0x106] = 0xC0, im[0x108] = 0x17;
         fixchecksums(im);
     },
     "Logo check fails.\r\nDetected sachen rom, emulating sachen mapper\r\n"
     "This rom would not work on a real gameboy.",
     "Sachen"},
};

class RomWarnings : public tcarttest, public ::testing::WithParamInterface<twarningcase> {};

}  // namespace

TEST_P(RomWarnings, TextAndClass)
{
    const twarningcase& c = GetParam();
    auto image = makeimage(c.spec);
    if (c.mutate)
        c.mutate(image);
    insertimage(image);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(cart->mappername(), c.mapper);
}

INSTANTIATE_TEST_SUITE_P(Cases, RomWarnings, ::testing::ValuesIn(warningcases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
std::vector<uint8_t> makegzip(const std::vector<uint8_t>& data, uint8_t flags,
                              int64_t claimedsize = -1);
}

class RomLoad : public tcarttest {
protected:
    std::string writefile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = (tempdir() / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::unique_ptr<tcart> load(const std::string& path)
    {
        warnings.clear();
        return loadromfile(path, warnings);
    }
};

TEST_F(RomLoad, ChoosesClassAndRamFromTypeTable)
{
    struct tcase {
        uint8_t type;
        uint8_t ramcode;
        const char* mapper;
        int32_t ramsize;
        bool battery;
    };
    const tcase cases[] = {
        {0x00, 2, "(no_MBC)", 0, false},      {0x09, 2, "(no_MBC)", 8192, true},
        {0x01, 2, "MBC1", 0, false},          {0x03, 3, "MBC1", 32768, true},
        {0x06, 0, "MBC2", 0, true},           {0x0B, 0, "MMM01", 0, false},
        {0x0F, 2, "MBC3-timer", 0, true},     {0x10, 2, "MBC3-timer", 8192, true},
        {0x12, 1, "MBC3", 2048, false},       {0x1B, 4, "MBC5", 131072, true},
        {0x1C, 2, "MBC5-rumble", 0, false},   {0x1E, 5, "MBC5-rumble", 65536, true},
        {0x22, 0, "MBC7", 0, true},           {0xBE, 0, "bung", 0, true},
        {0xFC, 4, "GB_Camera", 131072, true}, {0xFE, 2, "HuC3", 8192, true},
        {0xFF, 2, "HuC1", 8192, true},
    };
    for (const tcase& c : cases) {
        std::string text;
        // A ROM-only header on a larger image would choose the fallback.
        int32_t size = c.type == 0x00 || c.type == 0x09 ? 32768 : 65536;
        auto made = cartfromimage(
            makeimage({.type = c.type, .romsize = size, .ramcode = c.ramcode}), text);
        auto* banked = dynamic_cast<tcartmbcbase*>(made.get());
        ASSERT_TRUE(banked) << int(c.type);
        EXPECT_EQ(banked->mappername(), c.mapper) << int(c.type);
        EXPECT_EQ(banked->ramsize, c.ramsize) << int(c.type);
        EXPECT_EQ(banked->battery, c.battery) << int(c.type);
        EXPECT_EQ(banked->romsize, size);
    }
}

TEST_F(RomLoad, TroubleshootingModeSparesClockRumbleHucAndCamera)
{
    activesettings.PDCartMode = true;
    auto& mbc1 = insert({.type = 0x03, .romsize = 65536, .ramcode = 2});
    EXPECT_EQ(mbc1.mappername(), "pdrom");
    EXPECT_EQ(mbc1.ramsize, 131072);
    EXPECT_EQ(warnings,
              "Running in broken rom cart troubleshooting mode.\r\n" + std::string(okverdict));
    for (uint8_t type : {0x10, 0x1C, 0xFE, 0xFC}) {
        warnings.clear();
        auto& kept = insert({.type = type, .romsize = 65536, .ramcode = 2});
        EXPECT_NE(kept.mappername(), "pdrom") << int(type);
        EXPECT_EQ(warnings, "") << int(type);
    }
}

TEST_F(RomLoad, TooSmallImageMakesNoCartridge)
{
    std::string text = "earlier";
    EXPECT_EQ(cartfromimage(std::vector<uint8_t>(335), text), nullptr);
    EXPECT_EQ(text, "earlier\r\nRom too small to contain a complete header.");
}

TEST_F(RomLoad, PlainFileLoadsAndNameWithoutDotGetsGb)
{
    writefile("game.gb", makeimage({.type = 0x01, .romsize = 65536}));
    auto loaded = load((tempdir() / "game").string());
    ASSERT_TRUE(loaded) << warnings;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(loaded->mappername(), "MBC1");
}

TEST_F(RomLoad, FileErrors)
{
    EXPECT_EQ(load(""), nullptr);
    EXPECT_EQ(warnings, "no filename given");

    EXPECT_EQ(load((tempdir() / "missing.gb").string()), nullptr);
    EXPECT_EQ(warnings, "Cannot open file");

    EXPECT_EQ(load(tempdir().string() + "/."), nullptr);  // a folder
    EXPECT_EQ(warnings, "Cannot open file");

    auto image = makeimage({});
    image.resize(335);
    EXPECT_EQ(load(writefile("short.gb", image)), nullptr);
    EXPECT_EQ(warnings, "Bad file size");

    std::string big = writefile("big.gb", {});
    std::filesystem::resize_file(big, maxromsize + 1);
    EXPECT_EQ(load(big), nullptr);
    EXPECT_EQ(warnings, "Bad file size");

    // An archive is held to the image sizes by what it unpacks to.
    auto header = makeimage({});
    header.resize(335);
    EXPECT_EQ(load(writefile("small.gz", makegzip(header, 0))), nullptr);
    EXPECT_EQ(warnings, "Bad file size");
}

// Archives built here with zlib's raw deflate.
namespace {

std::vector<uint8_t> deflateraw(const std::vector<uint8_t>& data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

struct tzipentry {
    std::string name;
    std::vector<uint8_t> data;
    bool stored = false;
    int64_t claimedsize = -1;  // the uncompressed size written, if not the real one
    bool streamed = false;     // sizes only after the data and in the central directory
};

// Local entries followed by the central directory and its end record.
std::vector<uint8_t> makezip(const std::vector<tzipentry>& entries)
{
    std::vector<uint8_t> zip, central;
    for (const tzipentry& e : entries) {
        std::vector<uint8_t> body = e.stored ? e.data : deflateraw(e.data);
        uint32_t crc = uint32_t(crc32(0, e.data.data(), uInt(e.data.size())));
        uint32_t size = e.claimedsize >= 0 ? uint32_t(e.claimedsize) : uint32_t(e.data.size());
        uint32_t local = uint32_t(zip.size());
        put32(zip, 0x04034B50);
        put16(zip, 20);
        put16(zip, e.streamed ? 0x08 : 0);
        put16(zip, e.stored ? 0 : 8);
        put32(zip, 0);  // time and date
        for (uint32_t v : {crc, uint32_t(body.size()), size})
            put32(zip, e.streamed ? 0 : v);
        put16(zip, uint32_t(e.name.size()));
        put16(zip, 4);
        zip.insert(zip.end(), e.name.begin(), e.name.end());
        put32(zip, 0xCAFE0000);  // an extra field to skip
        zip.insert(zip.end(), body.begin(), body.end());
        if (e.streamed)
            for (uint32_t v : {0x08074B50u, crc, uint32_t(body.size()), size})
                put32(zip, v);

        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, e.streamed ? 0x08 : 0);
        put16(central, e.stored ? 0 : 8);
        for (uint32_t v : {0u, crc, uint32_t(body.size()), size})
            put32(central, v);
        put16(central, uint32_t(e.name.size()));
        for (int i = 0; i < 4; i++)  // extra, comment, disk, internal attributes
            put16(central, 0);
        put32(central, 0);
        put32(central, local);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    uint32_t centralstart = uint32_t(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    put32(zip, 0x06054B50);
    put32(zip, 0);
    put16(zip, uint32_t(entries.size()));
    put16(zip, uint32_t(entries.size()));
    put32(zip, uint32_t(central.size()));
    put32(zip, centralstart);
    put16(zip, 0);
    return zip;
}

std::vector<uint8_t> makegzip(const std::vector<uint8_t>& data, uint8_t flags,
                              int64_t claimedsize)
{
    std::vector<uint8_t> gz = {0x1F, 0x8B, 0x08, flags, 0, 0, 0, 0, 0, 3};
    if (flags & 0x04) {
        put16(gz, 3);
        gz.insert(gz.end(), {1, 2, 3});
    }
    for (uint8_t textflag : {0x08, 0x10})
        if (flags & textflag)
            for (char c : std::string("game.gb") + '\0')
                gz.push_back(uint8_t(c));
    if (flags & 0x02)
        put16(gz, 0xBEEF);
    auto body = deflateraw(data);
    gz.insert(gz.end(), body.begin(), body.end());
    put32(gz, uint32_t(crc32(0, data.data(), uInt(data.size()))));
    put32(gz, claimedsize >= 0 ? uint32_t(claimedsize) : uint32_t(data.size()));
    return gz;
}

const char* const unzipfailed = "Could not unzip gameboy rom from archive";

}  // namespace

TEST_F(RomLoad, ZipTakesLastDeflatedRomEntry)
{
    auto rom = makeimage({.type = 0x19, .romsize = 65536});
    auto other = makeimage({.type = 0x01, .romsize = 65536});
    std::vector<uint8_t> readme(400, 'r');
    auto loaded = load(writefile("a.zip", makezip({{"README.TXT", readme},
                                                   {"first.gb", other},
                                                   {"sub/GAME.GbC", rom},
                                                   {"notes.txt", readme}})));
    ASSERT_TRUE(loaded) << warnings;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(loaded->mappername(), "MBC5");
}

TEST_F(RomLoad, StreamedZipTakesSizesFromCentralDirectory)
{
    auto rom = makeimage({.type = 0x19, .romsize = 65536});
    std::vector<uint8_t> readme(400, 'r');
    auto loaded = load(writefile("s.zip", makezip({{"README.TXT", readme, false, -1, true},
                                                   {"GAME.GB", rom, false, -1, true}})));
    ASSERT_TRUE(loaded) << warnings;
    EXPECT_EQ(loaded->mappername(), "MBC5");
}

// A small ROM packs into fewer bytes than any ROM image has.
TEST_F(RomLoad, TinyArchiveOfWholeImageLoads)
{
    auto rom = makeimage({});
    std::fill(rom.begin() + 0x150, rom.end(), 0);
    fixchecksums(rom);
    auto gz = makegzip(rom, 0);
    ASSERT_LT(gz.size(), 256u);
    auto loaded = load(writefile("tiny.gz", gz));
    ASSERT_TRUE(loaded) << warnings;
    EXPECT_EQ(dynamic_cast<tcartmbcbase&>(*loaded).rom, rom);
}

TEST_F(RomLoad, GzipHeaderFieldsAreSkipped)
{
    auto rom = makeimage({.type = 0x13, .romsize = 65536, .ramcode = 3});
    for (uint8_t flags : {0x00, 0x08, 0x1E}) {
        // Any extension with a Z in it names an archive.
        auto loaded = load(writefile("g.gbz", makegzip(rom, flags)));
        ASSERT_TRUE(loaded) << warnings << " flags " << int(flags);
        EXPECT_EQ(loaded->mappername(), "MBC3");
    }
}

TEST_F(RomLoad, BrokenArchivesMakeNoCartridge)
{
    // Noise, so that the compressed streams are long enough to cut.
    auto rom = makeimage({.romsize = 32768});
    uint32_t noise = 1;
    for (size_t i = 0x150; i < rom.size(); i++)
        rom[i] = uint8_t((noise = noise * 1103515245 + 12345) >> 16);
    fixchecksums(rom);
    std::vector<uint8_t> junk(4000);
    for (size_t i = 0; i < junk.size(); i++)
        junk[i] = uint8_t((noise = noise * 1103515245 + 12345) >> 16);
    auto corrupt = makezip({{"game.gb", rom}});
    corrupt[30 + 7 + 4] = 0x07;  // final block of the reserved type 3
    auto truncatedgz = makegzip(rom, 0);
    truncatedgz.resize(truncatedgz.size() / 2);

    struct tcase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const tcase cases[] = {
        {"noromentry.zip", makezip({{"README.TXT", rom}})},
        {"stored.zip", makezip({{"GAME.GB", rom, true}})},
        {"junk.zip", junk},
        {"tinyjunk.zip", std::vector<uint8_t>(255, 'P')},
        {"streamedwithoutdirectory.zip",
         [&] {
             auto z = makezip({{"a.gb", rom, false, -1, true}});
             z.resize(z.size() - 22);  // the end record lost
             return z;
         }()},
        {"corrupt.zip", corrupt},
        {"truncated.gz", truncatedgz},
        {"overlong.zip", makezip({{"a.gb", rom, false, 20000}})},
        {"claimshuge.zip", makezip({{"a.gb", rom, false, 0xFFFFFFFF}})},
        {"claimsjustover.zip", makezip({{"a.gb", rom, false, int64_t(maxromsize) + 1}})},
        {"claimszero.gz", makegzip(rom, 0, 0)},
        {"claimshuge.gz", makegzip(rom, 0, 0x7FFFFFFF)},
        {"badflags.gz", makegzip(rom, 0x18)},
    };
    for (const tcase& c : cases) {
        auto bytes = c.bytes;
        if (std::string(c.name) == "badflags.gz") {
            // A name field that never ends.
            bytes.resize(300);
            std::fill(bytes.begin() + 10, bytes.end(), 'x');
        }
        EXPECT_EQ(load(writefile(c.name, bytes)), nullptr) << c.name;
        EXPECT_EQ(warnings, unzipfailed) << c.name;
    }
}

TEST_F(RomLoad, ShortStreamLeavesRestOfDeclaredImageZero)
{
    auto rom = makeimage({.romsize = 32768});
    auto loaded = load(writefile("long.zip", makezip({{"a.gb", rom, false, 65536}})));
    ASSERT_TRUE(loaded) << warnings;
    auto& banked = dynamic_cast<tcartmbcbase&>(*loaded);
    EXPECT_EQ(banked.romsize, 65536);
    EXPECT_EQ(banked.rom[40000], 0);
}

// Images many times the inflater's first buffer: whole, claiming more than
// they hold (the rest zero) and claiming less (overlong) at and around the
// points where the buffer grows.
TEST_F(RomLoad, LargeImagesInflateAcrossBufferGrowth)
{
    constexpr int32_t size = 1 << 20;
    auto rom = makeimage({.type = 0x19, .romsize = size});
    uint32_t noise = 7;
    for (size_t i = 0x150; i < rom.size(); i++)
        rom[i] = uint8_t((noise = noise * 1103515245 + 12345) >> 16);
    fixchecksums(rom);
    struct tcase {
        int64_t claimed;
        bool loads;
    };
    const tcase cases[] = {{-1, true},        {size + 300000, true}, {size - 1, false},
                           {0x10000, false},  {0x10001, false},      {0x20000, false}};
    for (const tcase& c : cases) {
        auto loaded = load(writefile("big.zip", makezip({{"a.gb", rom, false, c.claimed}})));
        if (!c.loads) {
            EXPECT_EQ(loaded, nullptr) << c.claimed;
            EXPECT_EQ(warnings, unzipfailed) << c.claimed;
            continue;
        }
        ASSERT_TRUE(loaded) << warnings << " " << c.claimed;
        auto& banked = dynamic_cast<tcartmbcbase&>(*loaded);
        const size_t claimed = c.claimed < 0 ? rom.size() : size_t(c.claimed);
        ASSERT_EQ(size_t(banked.romsize), claimed);
        EXPECT_TRUE(std::equal(rom.begin(), rom.end(), banked.rom.begin())) << c.claimed;
        EXPECT_EQ(std::count(banked.rom.begin() + size, banked.rom.begin() + banked.romsize, 0),
                  banked.romsize - size)
            << c.claimed;
    }
}

TEST_F(RomLoad, ImageTakenBackForReCreationHasLoadedSize)
{
    auto image = makeimage({.type = 0xBE, .romsize = 65536});
    image.resize(65536 + 100);
    fixchecksums(image);
    auto& bung = insertimage(image);
    EXPECT_GE(bung.rom.size(), maxromsize);  // the flash space
    auto taken = bung.takeimage();
    EXPECT_EQ(taken, image);
    EXPECT_EQ(pages[0].data, nullptr);
}
