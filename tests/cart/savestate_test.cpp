#include <gtest/gtest.h>

#include "cart/cartbung.h"
#include "cart/cartmmm01.h"
#include "cartfixture.h"

namespace {

struct tsavedchunk {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<tsavedchunk> savechunks(tcart& cart)
{
    std::vector<tsavedchunk> chunks;
    cart.savestate(
        [&](const std::string& name, const void* data, int32_t size) {
            auto* p = static_cast<const uint8_t*>(data);
            chunks.push_back({name, std::vector<uint8_t>(p, p + size)});
        },
        [&](const std::string& name, int32_t value) {
            std::vector<uint8_t> bytes(4);
            for (int i = 0; i < 4; i++)
                bytes[size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
            chunks.push_back({name, bytes});
        });
    return chunks;
}

void loadchunks(tcart& cart, const std::vector<tsavedchunk>& chunks)
{
    for (const tsavedchunk& c : chunks)
        cart.loadchunk({c.name, c.bytes.data(), int32_t(c.bytes.size())});
}

std::vector<std::string> names(const std::vector<tsavedchunk>& chunks)
{
    std::vector<std::string> result;
    for (const tsavedchunk& c : chunks)
        result.push_back(c.name);
    return result;
}

class SaveState : public tcarttest {};

}  // namespace

TEST_F(SaveState, BankedCartridgeRoundTrip)
{
    insert({0x03, 1 << 20, 3});
    write(0x0000, 0x0A);
    write(0x6000, 1);
    write(0x4000, 2);
    write(0x2000, 0x13);
    write(0xA005, 0x66);
    auto chunks = savechunks(*cart);
    EXPECT_EQ(names(chunks),
              (std::vector<std::string>{"ROMB", "SRMB", "sramenable", "SRAM", "mbc1mode",
                                        "mbc1banks"}));
    EXPECT_EQ(chunks[3].bytes.size(), 32768u);

    auto& restored = insert({0x03, 1 << 20, 3});
    loadchunks(restored, chunks);
    EXPECT_EQ(rombankat(0x4000), 0x13);
    EXPECT_EQ(restored.rambank, 2);
    EXPECT_FALSE(restored.mbc1mode);
    EXPECT_EQ(read(0xA005), 0x66);
}

TEST_F(SaveState, WithoutRamOnlyTheRomBank)
{
    insert({0x01, 1 << 16, 0});
    EXPECT_EQ(names(savechunks(*cart)), (std::vector<std::string>{"ROMB", "mbc1banks"}));
}

TEST_F(SaveState, BankZeroChunksComeBeforeTheRomBank)
{
    insert({0x0D, 1 << 18, 2});
    write(0x2000, 3);
    write(0x0000, 0);
    auto chunks = savechunks(*cart);
    EXPECT_EQ(names(chunks),
              (std::vector<std::string>{"mmm01_pendingbank0", "rombank0", "mbcbank0_lockedmode",
                                        "ROMB", "SRMB", "sramenable", "SRAM", "mbc1mode"}));
    auto& restored = dynamic_cast<tcartmmm01&>(insert({0x0D, 1 << 18, 2}));
    loadchunks(restored, chunks);
    EXPECT_EQ(rombankat(0x0000), 5);
    EXPECT_EQ(rombankat(0x4000), 6);
    EXPECT_TRUE(restored.mbcbank0_lockedmode);
    EXPECT_EQ(restored.mmm01_pendingbank0, 5);
}

TEST_F(SaveState, BungRegisters)
{
    insert({0xBE, 1 << 18, 0});
    write(0x0000, 0xC0);
    write(0xA000, 0xA2);
    write(0xA100, 0x03);
    auto chunks = savechunks(*cart);
    auto all = names(chunks);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
              (std::vector<std::string>{"bung_mode", "bung_reg", "bung_lockram", "bung_rambank"}));
    auto& restored = dynamic_cast<tcartbung&>(insert({0xBE, 1 << 18, 0}));
    loadchunks(restored, chunks);
    EXPECT_TRUE(restored.bung_mode);
    EXPECT_EQ(restored.bung_reg, 0xA2);
    EXPECT_EQ(restored.bung_rambank, 3);
    EXPECT_EQ(restored.rambank, 3);
}

TEST_F(SaveState, WrongChunkSizesAreErrors)
{
    insert({0x03, 1 << 16, 2});
    uint8_t bytes[8] = {};
    struct tcase {
        const char* name;
        int32_t size;
        const char* message;
    };
    const tcase cases[] = {
        {"ROMB", 2, "excepted data type longint, wrong size"},
        {"SRMB", 8, "excepted data type longint, wrong size"},
        {"sramenable", 4, "excepted data type boolean, wrong size"},
        {"mbc1mode", 0, "excepted data type boolean, wrong size"},
    };
    for (const tcase& c : cases) {
        try {
            cart->loadchunk({c.name, bytes, c.size});
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    cart->loadchunk({"unknown", bytes, 3});  // other names are not ours
}

TEST_F(SaveState, ShortRamChunkLeavesRestRandom)
{
    auto& mbc = insert({0x1B, 1 << 16, 4});
    std::vector<uint8_t> ram(9000, 0x42);
    mbc.loadchunk({"SRAM", ram.data(), int32_t(ram.size())});
    EXPECT_EQ(mbc.ram[8999], 0x42);
    EXPECT_EQ(mbc.highestrambank, 1);
    std::vector<uint8_t> huge(200000, 0x24);
    mbc.loadchunk({"SRAM", huge.data(), int32_t(huge.size())});
    EXPECT_EQ(mbc.ram[131071], 0x24);
    EXPECT_EQ(mbc.highestrambank, 15);
}
