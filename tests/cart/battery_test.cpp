/*
 * Checks how a cartridge's battery RAM travels to and from its NAME.sav file: how a file's length
 * is divided between RAM and a trailing block, where the file is placed, and what loading and
 * saving do with short, long, odd, unwritable and special files. The Battery fixture builds on
 * tcarttest. Its insertwithfile inserts a cartridge, points it at a base inside the test's
 * temporary folder and loads the battery, in that order, so every file the tests read is
 * savpath(). Each insert replaces the fixture's cart, so a reference from an earlier insert is not
 * used after the next one.
 */
#include "cart/batteryfile.h"
#include "cart/romload.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "cartfixture.h"
#include "base/files.h"

namespace {

class Battery : public tcarttest {
protected:
    std::string base() { return (tempdir() / "game").string(); }
    std::string savpath() { return base() + ".sav"; }

    // The base must be set before loadbattery, which looks for base + ".sav".
    tcartmbcbase& insertwithfile(const timagespec& spec)
    {
        auto& mbc = insert(spec);
        mbc.setfilebase(base());
        mbc.loadbattery();
        return mbc;
    }
    void writesav(const std::vector<uint8_t>& bytes)
    {
        std::ofstream(savpath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> readsav() { return readfile(savpath(), 1 << 20); }
    // Bytes whose value tells their offset apart.
    static std::vector<uint8_t> pattern(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        // The i >> 8 term moves each 256-byte run apart. For example, offset 256 gives 1, where
        // 256 * 13 alone wraps to 0 like offset 0.
        for (size_t i = 0; i < size; i++)
            bytes[i] = uint8_t(i * 13 + (i >> 8));
        return bytes;
    }
};

}  // namespace

TEST(BatteryFile, SplitBetweenRamAndTrailingBlock)
{
    struct tcase {
        int64_t filesize;
        int32_t ramsize;
        int32_t ram, extra;
    };
    // A file at least as large as RAM fills it and the rest goes to the trailing block: 8240 in
    // 8192 gives 8192 + 48. A smaller file gives RAM whole 8 KiB blocks: 20000 gives 16384 + 3616,
    // and 9000 gives 8192 + 808. A file under one block is all RAM, as 100 in 32768 shows. The
    // extra part stays at 8191 for 200000 in 32768, and with no RAM the whole file is extra.
    const tcase cases[] = {
        {32768, 32768, 32768, 0}, {8192, 32768, 8192, 0},     {20000, 32768, 16384, 3616},
        {8240, 8192, 8192, 48},   {8236, 8192, 8192, 44},     {200000, 32768, 32768, 8191},
        {100, 32768, 100, 0},     {48, 0, 0, 48},             {0, 8192, 0, 0},
        {9000, 131072, 8192, 808}, {512, 512, 512, 0},        {600, 512, 512, 88},
    };
    for (const tcase& c : cases) {
        tbatterysplit split = splitbatteryfile(c.filesize, c.ramsize);
        EXPECT_EQ(split.ram, c.ram) << c.filesize << " in " << c.ramsize;
        EXPECT_EQ(split.extra, c.extra) << c.filesize << " in " << c.ramsize;
    }
}

TEST_F(Battery, FileBaseBesideRomOrInSaveRamDir)
{
    struct tcase {
        const char* saveramdir;
        const char* rom;
        std::string base;
    };
    // Without SaveRamDir the base sits beside the ROM with only its last extension cut, and a dot
    // in a folder name is not taken for an extension. With SaveRamDir set, the ROM's folder is
    // swapped for it: a trailing slash adds no second separator, and a relative folder is made
    // absolute.
    const tcase cases[] = {
        {"", "/roms/game.gb", "/roms/game"},
        {"", "/roms/v1.2/game", "/roms/v1.2/game"},
        {"", "/roms/game.tar.gz", "/roms/game.tar"},
        {"/saves", "/roms/game.gbc", "/saves/game"},
        {"/saves/", "/roms/game.gbc", "/saves/game"},
        {"saves", "/roms/game.gb", absolutepath("saves/game")},
    };
    for (const tcase& c : cases) {
        // batteryfilebase reads SaveRamDir from activesettings at call time; TearDown restores the
        // saved settings afterwards.
        activesettings.SaveRamDir = c.saveramdir;
        EXPECT_EQ(batteryfilebase(c.rom), c.base) << c.rom;
    }
}

TEST_F(Battery, RoundTrip)
{
    // Type 0x03 with RAM code 3 holds 32 KiB, and savebattery writes exactly those 32768 bytes.
    auto& first = insertwithfile({0x03, 1 << 16, 3});
    auto bytes = pattern(32768);
    first.loadsram(bytes.data(), 32768);
    first.savebattery();
    EXPECT_EQ(readsav(), bytes);

    // This insert destroys the cart behind first, so the second cartridge can only get the bytes
    // through loadbattery.
    auto& second = insertwithfile({0x03, 1 << 16, 3});
    // Enabling RAM, choosing mode 1 and picking RAM bank 3 maps offsets 24576 to 32767 at 0xA000.
    // So 0xBFFF reads offset 3 * 8192 + 0x1FFF = 32767.
    write(0x0000, 0x0A);
    write(0x6000, 1);
    write(0x4000, 3);
    EXPECT_EQ(read(0xBFFF), bytes[32767]);
    EXPECT_EQ(std::vector<uint8_t>(second.ram.begin(), second.ram.begin() + 32768), bytes);
}

TEST_F(Battery, ShortFileFillsStartAndNextSaveIsFullSize)
{
    // An 8 KiB file fills only the first of the four RAM banks, yet the next save writes all 32768
    // bytes.
    writesav(pattern(8192));
    auto& mbc = insertwithfile({0x03, 1 << 16, 3});
    EXPECT_EQ(std::vector<uint8_t>(mbc.ram.begin(), mbc.ram.begin() + 8192), pattern(8192));
    mbc.savebattery();
    EXPECT_EQ(readsav().size(), 32768u);
}

TEST_F(Battery, LargeRamIsSavedAsFarAsItWasUsed)
{
    // Type 0x1B with RAM code 4 holds 131072 bytes. The save covers only the banks the game has
    // selected, which at first is one bank of 8192 bytes.
    auto& mbc = insertwithfile({0x1B, 1 << 16, 4});
    EXPECT_EQ(mbc.sramsavesize(), 8192);
    // Selecting RAM bank 2 raises the size to 32768, not 3 * 8192.
    write(0x4000, 2);
    EXPECT_EQ(mbc.sramsavesize(), 32768);
    mbc.savebattery();
    EXPECT_EQ(readsav().size(), 32768u);
    // Bank 9 pushes the size to all 131072 bytes, and going back to bank 0 does not lower it
    // again.
    write(0x4000, 9);
    write(0x4000, 0);
    EXPECT_EQ(mbc.sramsavesize(), 131072);

    // Loading a 32 KiB file marks banks up to 3 as used, so the save size carries over into the
    // next session.
    writesav(pattern(32768));
    auto& loaded = insertwithfile({0x1B, 1 << 16, 4});
    EXPECT_EQ(loaded.highestrambank, 3);
    EXPECT_EQ(loaded.sramsavesize(), 32768);
}

TEST_F(Battery, OddFilesNeverCrash)
{
    // Each size is loaded, then saved back; contents are noise.
    for (size_t size : {size_t(0), size_t(1), size_t(8191), size_t(8193), size_t(20000),
                        size_t(32768 + 8191), size_t(5 << 20)}) {
        // The sizes cover empty, one byte, either side of one bank, the largest trailing block and
        // a file far larger than RAM. Every one must end as a full 32768-byte save.
        writesav(pattern(size));
        auto& mbc = insertwithfile({0x03, 1 << 16, 3});
        EXPECT_TRUE(mbc.sraminited) << size;
        mbc.savebattery();
        EXPECT_EQ(readsav().size(), 32768u) << size;
    }
}

TEST_F(Battery, NoBatteryNoFile)
{
    writesav(pattern(8192));
    // Type 0x02 has RAM but, as the test's name says, no battery. The file is not loaded, and a
    // save after a RAM change leaves it byte for byte as it was.
    auto& mbc = insertwithfile({0x02, 1 << 16, 2});
    EXPECT_NE(std::vector<uint8_t>(mbc.ram.begin(), mbc.ram.begin() + 8192), pattern(8192));
    mbc.ram[0] ^= 0xFF;
    mbc.savebattery();
    EXPECT_EQ(readsav(), pattern(8192));
}

TEST_F(Battery, NothingWrittenWithoutFileBaseRamOrReset)
{
    // With RAM code 0 there is nothing to save, and no file appears.
    auto& noram = insertwithfile({0x09, 1 << 15, 0});
    noram.savebattery();
    EXPECT_FALSE(std::filesystem::exists(savpath()));

    // Plain insert sets no file base, so load and save touch nothing. tempdir() has already
    // created the folder, which must stay empty.
    auto& nobase = insert({0x03, 1 << 16, 2});
    nobase.loadbattery();
    nobase.savebattery();
    EXPECT_TRUE(std::filesystem::is_empty(tempdir()));

    // A cartridge dropped before its first reset must not wipe the file.
    writesav(pattern(8192));
    std::string text;
    // This cart comes straight from the loader, bypassing insertimage, so it has no page table and
    // was never reset. Its save must leave the existing file alone.
    cart = cartfromimage(makeimage({0x03, 1 << 16, 2}), text);
    cart->setfilebase(base());
    cart->savebattery();
    EXPECT_EQ(readsav(), pattern(8192));
}

TEST_F(Battery, SaveReplacesOldFileWithoutLeftovers)
{
    writesav(pattern(512));
    // RAM code 0 still gives 512 cells for this type, so a 512-byte file has the expected size and
    // no backup is made.
    auto& mbc = insertwithfile({0x06, 1 << 16, 0});
    mbc.savebattery();
    EXPECT_EQ(readsav().size(), 512u);  // MBC2 keeps 512 cells
    // Only NAME.sav may remain; any temporary or backup file left by the save would raise the
    // count.
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(tempdir()))
        files++;
    EXPECT_EQ(files, 1);
}

TEST_F(Battery, UnwritableFolderIsReportedWithTheFileName)
{
    // Plain insert, so the base can be pointed by hand at a folder that does not exist.
    auto& mbc = insert({0x03, 1 << 16, 2});
    std::string base = (tempdir() / "missing-folder" / "game").string();
    mbc.setfilebase(base);
    // With no file there, loading passes without an exception; only the save fails.
    mbc.loadbattery();
    try {
        mbc.savebattery();
        FAIL() << "a save that went nowhere must not pass as done";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write battery file " + base + ".sav: no such file or directory");
    }
    // A failed save does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(tempdir() / "missing-folder"));
}

// A file of a size no cartridge of this kind writes is someone else's: it is
// kept as NAME.sav.bak before the save replaces it, and the user is told.
TEST_F(Battery, UnexpectedSizeIsKeptAsBackup)
{
    struct tcase {
        size_t size;
        bool kept;
    };
    // 32768 alone, or with the same 48- or 44-byte trailing blocks the split cases use, are sizes
    // this cartridge writes. Every other size is kept as a backup.
    const tcase cases[] = {{1 << 20, true}, {100, true}, {32768 + 100, true},
                           {32768, false}, {32768 + 48, false}, {32768 + 44, false}};
    const std::string bak = savpath() + ".bak";
    for (const tcase& c : cases) {
        SCOPED_TRACE(c.size);
        // Removing the previous case's backup makes exists() reflect this case alone.
        std::filesystem::remove(bak);
        writesav(pattern(c.size));
        auto& mbc = insertwithfile({0x03, 1 << 16, 3});
        mbc.savebattery();
        EXPECT_EQ(readsav().size(), 32768u);
        EXPECT_EQ(std::filesystem::exists(bak), c.kept);
        if (c.kept) {
            EXPECT_EQ(readfile(bak, 2 << 20), pattern(c.size));
            EXPECT_EQ(mbc.batterynote, "battery file " + savpath() + " had an unexpected size (" +
                                           std::to_string(c.size) + " bytes); the old file is kept as " + bak);
        } else {
            EXPECT_EQ(mbc.batterynote, "");
        }
    }
}

// A battery file that leads to a FIFO or device is neither read (which
// would wait for a writer) nor replaced.
TEST_F(Battery, SpecialFileIsRefusedBothWays)
{
    std::string fifo = (tempdir() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A real FIFO and /dev/null, a device, are each reached through a symlink that has the save
    // file's name.
    for (const std::string& target : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(savpath());
        std::filesystem::create_symlink(target, savpath());
        // Plain insert, so that loadbattery runs inside the check instead of inside
        // insertwithfile.
        auto& mbc = insert({0x03, 1 << 16, 3});
        mbc.setfilebase(base());
        // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
        // exception type.
        EXPECT_THROW(
            try { mbc.loadbattery(); } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), "cannot read battery file " + savpath() + ": not a regular file");
                throw;
            },
            std::runtime_error);
        EXPECT_THROW(mbc.savebattery(), std::runtime_error);
        // The refused save leaves the symlink in place instead of replacing it with a regular
        // file.
        EXPECT_TRUE(std::filesystem::is_symlink(savpath()));
    }
    // The target behind the link is still a FIFO, so neither load nor save replaced it.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}
