#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tempfolder.h"
#include "video/imagefile.h"

namespace {

// A picture with a different colour in every pixel the format can tell apart.
tbitmap pattern(int bpp, int w = 7, int h = 5) {
    tbitmap b(w, h, bpp);
    for (int i = 0; i < 256; ++i) b.palette[i] = 0x010203u * static_cast<uint32_t>(i);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = static_cast<uint32_t>(x * 37 + y * 91 + 11);
            b.setraw(x, y, bpp == 8 ? v & 0xFF : bpp == 16 ? (v * 2654435761u) & 0xFFFF : (v * 2654435761u) & 0xFFFFFF);
        }
    return b;
}

void expectsame(const tbitmap& a, const tbitmap& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a.rgb(x, y), b.rgb(x, y)) << x << "," << y;
}

class bmproundtrip : public ::testing::TestWithParam<int> {};

TEST_P(bmproundtrip, KeepsFormatAndPixels) {
    const tbitmap b = pattern(GetParam());
    const tbitmap back = decodebmp(encodebmp(b));
    EXPECT_EQ(back.bpp(), GetParam());
    expectsame(b, back);
    if (GetParam() == 8) {
        EXPECT_EQ(back.raw(3, 2), b.raw(3, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(depths, bmproundtrip, ::testing::Values(8, 16, 24, 32));

TEST(bmp, RowsArePaddedAndStoredBottomUp) {
    tbitmap b(3, 2, 24);
    b.setrgb(0, 0, 0x112233);
    const std::vector<uint8_t> bytes = encodebmp(b);
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(bytes[54 + 12], 0x33);  // top row last, blue first
    EXPECT_EQ(bytes[54 + 14], 0x11);
}

TEST(bmp, ReadsTopDownAndLowDepthFiles) {
    // A 1-bit, 2 x 2, top-down file: row 0 = 10, row 1 = 01.
    std::vector<uint8_t> f = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0,
                              2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 1, 0, 0, 0, 0, 0};
    f.resize(54, 0);
    const uint8_t palette[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    f.insert(f.end(), palette, palette + 8);
    const uint8_t rows[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    f.insert(f.end(), rows, rows + 8);
    const tbitmap b = decodebmp(f);
    EXPECT_EQ(b.bpp(), 8);
    EXPECT_EQ(b.rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(b.rgb(1, 0), 0u);
    EXPECT_EQ(b.rgb(1, 1), 0xFFFFFFu);
}

TEST(bmp, FiveFiveFiveBecomesThirtyTwoBits) {
    tbitmap b(1, 1, 16);
    std::vector<uint8_t> f = encodebmp(b);
    f[30] = 0;                  // BI_RGB: 5-5-5
    f[54] = 0x00, f[55] = 0x7C;  // the first mask word now holds the pixel: pure red
    f[10] = 54;                 // pixels right after the header
    const tbitmap back = decodebmp(f);
    EXPECT_EQ(back.bpp(), 32);
    EXPECT_EQ(back.rgb(0, 0), 0xFF0000u);
}

TEST(bmp, BadFiles) {
    const std::vector<uint8_t> good = encodebmp(pattern(24));
    struct tbad {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    std::vector<uint8_t> rle = good;
    rle[30] = 1;
    std::vector<uint8_t> notbmp = good;
    notbmp[0] = 'X';
    std::vector<uint8_t> zerowidth = good;
    zerowidth[18] = 0;
    const tbad cases[] = {{truncated, "damaged BMP file"},
                          {rle, "unsupported BMP format"},
                          {notbmp, "not a picture file"},
                          {zerowidth, "damaged BMP file"},
                          {{'B', 'M'}, "not a picture file"}};
    for (const tbad& c : cases) {
        try {
            decodebmp(c.bytes);
            ADD_FAILURE() << "accepted: " << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(png, RoundTripsColours) {
    for (int bpp : {8, 16, 24, 32}) {
        const tbitmap b = pattern(bpp, 160, 3);
        const tbitmap back = decodepng(encodepng(b));
        EXPECT_EQ(back.bpp(), 32);
        expectsame(b, back);
    }
    const std::vector<uint8_t> junk(100, 0x42);
    EXPECT_THROW(decodepng(junk), std::runtime_error);
}

TEST(picturefiles, FormatFollowsTheExtension) {
    ttempfolder dir;
    const tbitmap b = pattern(32);
    savepicture(b, dir.file("a.PNG"));
    savepicture(b, dir.file("b.bmp"));
    EXPECT_THROW(savepicture(b, dir.file("c.jpg")), std::runtime_error);
    std::ifstream png(dir.file("a.PNG"), std::ios::binary), bmp(dir.file("b.bmp"), std::ios::binary);
    char head[2] = {};
    png.read(head, 2);
    EXPECT_EQ(head[1], 'P');
    bmp.read(head, 2);
    EXPECT_EQ(head[0], 'B');
    expectsame(b, loadpicture(dir.file("a.PNG")));
    expectsame(b, loadpicture(dir.file("b.bmp")));
    try {
        loadpicture(dir.file("missing.bmp"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot open file");
    }
    EXPECT_THROW(savepicture(b, dir.file("nofolder/x.png")), std::runtime_error);
}

}  // namespace
