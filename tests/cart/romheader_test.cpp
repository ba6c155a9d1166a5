/*
 * Checks the header helpers that turn the cartridge type byte, size codes and title bytes into
 * type names, bank and byte counts, size text and the info text shown for a loaded ROM.
 */
#include "cart/romheader.h"

#include <gtest/gtest.h>

#include "cartfixture.h"

TEST(RomHeader, TypeNamesListFeaturesFromBitZeroUp)
{
    // Names start from the mapper and add features in bit order; codes with no entry, such as 0x20
    // and 0x04, give "unknown type".
    const std::pair<uint8_t, const char*> cases[] = {
        {0x00, "ROM"},
        {0x09, "ROM+RAM+BATTERY"},
        {0x0D, "MMM01+RAM+BATTERY"},
        {0x10, "MBC3+RAM+BATTERY+TIMER"},
        {0x13, "MBC3+RAM+BATTERY"},
        {0x1E, "MBC5+RAM+BATTERY+RUMBLE"},
        {0xBE, "Bung+RAM+BATTERY"},
        {0xFC, "GB_camera+RAM+BATTERY"},
        {0xFF, "HuC1+RAM+BATTERY"},
        {0x20, "unknown type"},
        {0x04, "unknown type"},
    };
    for (auto [type, name] : cases)
        EXPECT_EQ(carttypename(type), name) << int(type);
}

TEST(RomHeader, SizeCodes)
{
    // 0x00 gives 2 banks and 0x08 gives 512, 0x52 and 0x54 give 72 and 96, and unlisted codes give
    // -1. RAM code 0x05 is 64 KiB although 0x04 is 128 KiB.
    EXPECT_EQ(romsizebanks(0x00), 2);
    EXPECT_EQ(romsizebanks(0x08), 512);
    EXPECT_EQ(romsizebanks(0x52), 72);
    EXPECT_EQ(romsizebanks(0x54), 96);
    EXPECT_EQ(romsizebanks(0x09), -1);
    EXPECT_EQ(romsizebanks(0x55), -1);
    EXPECT_EQ(ramsizebytes(0x03), 32768);
    EXPECT_EQ(ramsizebytes(0x04), 131072);
    EXPECT_EQ(ramsizebytes(0x05), 65536);
    EXPECT_EQ(ramsizebytes(0x06), -1);
}

TEST(RomHeader, SizeText)
{
    // The text uses the largest of B, KiB, MiB and GiB that divides the count exactly: 1536 is not
    // a whole KiB so it stays in bytes, 525312 is 513 KiB, and 2^40 stays 1024 GiB.
    const std::pair<int64_t, const char*> cases[] = {
        {-1, "unknown"},   {0, "0 B"},          {1536, "1536 B"},
        {32768, "32 KiB"}, {1048576, "1 MiB"},  {int64_t(1) << 30, "1 GiB"},
        {int64_t(1) << 40, "1024 GiB"},          {1024 + 512 * 1024, "513 KiB"},
    };
    for (auto [bytes, text] : cases)
        EXPECT_EQ(sizetext(bytes), text) << bytes;
}

class RomInfo : public tcarttest {};

TEST_F(RomInfo, TitleSkipsNulAndHighBytes)
{
    auto image = makeimage({});
    // NUL and bytes of 0x80 and above are dropped without ending the title; the unset tail of the
    // array is zero.
    const uint8_t title[16] = {'A', 0, 'B', 0x80, 'C', 0xFF, 'D'};
    std::copy(title, title + 16, image.begin() + 0x134);
    fixchecksums(image);
    insertimage(image);
    EXPECT_EQ(romtitle(*cart), "ABCD");
}

TEST_F(RomInfo, ListsBankedCartridgeAndColourFlags)
{
    auto image = makeimage({.type = 0x03, .romsize = 65536, .ramcode = 0x02});
    // 0x80 at 0x143 gives "GBC support", and 3 at 0x146 with 0x33 at 0x14B gives "SGB support";
    // every line of the text ends in a carriage return.
    image[0x143] = 0x80;
    image[0x146] = 3;
    image[0x14B] = 0x33;
    fixchecksums(image);
    insertimage(image);
    auto read = [this](uint16_t a) { return cart->readrom(a); };
    EXPECT_EQ(rominfotext("/roms/x.gb", cart.get(), read),
              "file: /roms/x.gb\rname: RUXTEST\rcart type: MBC1\rROM size: 65536 bytes\r"
              "RAM size: 8192 bytes\rbattery: Yes\rGBC support\rSGB support\r");
}

TEST_F(RomInfo, ExclusiveColourHasNoLineEndAndNoCartIsSaid)
{
    auto image = makeimage({});
    // 0xC0 turns the colour line into "GBC exclusive", which comes last with no carriage return
    // after it.
    image[0x143] = 0xC0;
    fixchecksums(image);
    insertimage(image);
    auto read = [this](uint16_t a) { return cart->readrom(a); };
    std::string text = rominfotext("r.gb", cart.get(), read);
    EXPECT_TRUE(text.ends_with("battery: No\rGBC exclusive")) << text;

    // A default-built tcart counts as no ROM, like a null cart, and its text never reaches the ROM
    // size line.
    tcart empty;
    EXPECT_EQ(rominfotext("x", nullptr, read), "No rom loaded");
    EXPECT_EQ(rominfotext("", &empty, read), "No rom loaded");
    EXPECT_EQ(rominfotext("x", &empty, read).find("ROM size"), std::string::npos);
}
