#include "video/imagefile.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "base/files.h"

namespace {

// Pictures beyond this are refused rather than risking huge allocations
// from a damaged header.
constexpr int64_t maxpicturepixels = 64 * 1024 * 1024;
constexpr size_t maxpicturefile = 512 * 1024 * 1024;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint32_t get16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }

uint32_t get32(std::span<const uint8_t> b, size_t at) {
    return get16(b, at) | (get16(b, at + 2) << 16);
}

[[noreturn]] void damaged() { throw std::runtime_error("damaged BMP file"); }
[[noreturn]] void unsupported() { throw std::runtime_error("unsupported BMP format"); }

size_t bmprowbytes(int width, int bits) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

// One colour channel described by a bit mask, widened to 8 bits.
struct tchannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit tchannel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    uint32_t get(uint32_t pixel) const {
        if (max == 0) return 0;
        return (((pixel & mask) >> shift) * 255 + max / 2) / max;
    }
};

struct tbmpinfo {
    size_t pixels = 0;  // offset of the pixel rows
    size_t header = 0;  // size of the info header
    int width = 0, height = 0;
    bool topdown = false;
    int bits = 0;
    uint32_t compression = 0;
    uint32_t masks[3] = {0, 0, 0};
};

tbmpinfo readbmpheader(std::span<const uint8_t> b) {
    if (b.size() < 18 || b[0] != 'B' || b[1] != 'M') throw std::runtime_error("not a picture file");
    tbmpinfo info;
    info.pixels = get32(b, 10);
    info.header = get32(b, 14);
    if (info.header < 40) unsupported();  // the old OS/2 header
    if (b.size() < 14 + info.header) damaged();
    int32_t width = static_cast<int32_t>(get32(b, 18));
    int32_t height = static_cast<int32_t>(get32(b, 22));
    info.bits = static_cast<int>(get16(b, 28));
    info.compression = get32(b, 30);
    if (width <= 0 || height == 0 || height == INT32_MIN) damaged();
    info.topdown = height < 0;
    info.width = width;
    info.height = height < 0 ? -height : height;
    if (static_cast<int64_t>(info.width) * info.height > maxpicturepixels) unsupported();
    return info;
}

void readmasks(std::span<const uint8_t> b, tbmpinfo& info) {
    if (info.compression == 3) {
        if (b.size() < 66) damaged();
        for (int i = 0; i < 3; ++i) info.masks[i] = get32(b, 54 + 4 * static_cast<size_t>(i));
    } else if (info.bits == 16) {
        info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    } else {
        info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
    }
}

void readpalette(std::span<const uint8_t> b, const tbmpinfo& info, tbitmap& out) {
    size_t at = 14 + info.header;
    uint32_t count = get32(b, 46);
    if (count == 0 || count > (1u << info.bits)) count = 1u << info.bits;
    if (at + 4 * static_cast<size_t>(count) > b.size()) damaged();
    for (uint32_t i = 0; i < count; ++i)
        out.palette[i] = get32(b, at + 4 * static_cast<size_t>(i)) & 0xFFFFFF;
}

// Index of pixel x in a row of 1-, 4- or 8-bit pixels (leftmost pixel in
// the top bits of a byte).
uint32_t packedindex(const uint8_t* row, int x, int bits) {
    int perbyte = 8 / bits;
    int shift = 8 - bits * (x % perbyte + 1);
    return (row[x / perbyte] >> shift) & ((1u << bits) - 1);
}

uint32_t rowpixel(const uint8_t* row, int x, int bytes) {
    const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    uint32_t v = p[0] | (p[1] << 8);
    if (bytes >= 3) v |= p[2] << 16;
    if (bytes == 4) v |= static_cast<uint32_t>(p[3]) << 24;
    return v;
}

int targetbits(const tbmpinfo& info) {
    if (info.bits <= 8) return 8;
    if (info.bits == 16 && info.masks[0] == 0xF800 && info.masks[1] == 0x07E0 &&
        info.masks[2] == 0x001F)
        return 16;
    if (info.bits == 24) return 24;
    return 32;
}

void decoderow(const uint8_t* src, const tbmpinfo& info, tbitmap& out, int y) {
    const tchannel r(info.masks[0]), g(info.masks[1]), bl(info.masks[2]);
    for (int x = 0; x < info.width; ++x) {
        if (info.bits <= 8) {
            out.setraw(x, y, packedindex(src, x, info.bits));
            continue;
        }
        uint32_t v = rowpixel(src, x, info.bits / 8);
        if (out.bpp() == 16 || out.bpp() == 24)
            out.setraw(x, y, v);
        else
            out.setraw(x, y, (r.get(v) << 16) | (g.get(v) << 8) | bl.get(v));
    }
}

std::vector<uint8_t> readwholefile(const std::string& path) {
    try {
        return readfile(path, maxpicturefile);
    } catch (const std::exception&) {
        throw std::runtime_error("cannot open file");
    }
}

void writewholefile(const std::string& path, std::span<const uint8_t> bytes) {
    std::string reason = replacefile(path, bytes);
    if (!reason.empty()) throw std::runtime_error("cannot write file: " + reason);
}

bool endswithnocase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); });
}

}  // namespace

std::vector<uint8_t> encodebmp(const tbitmap& picture) {
    const int bits = picture.bpp();
    const bool masked = bits == 16;  // 5-6-5 needs explicit masks
    const uint32_t palettebytes = bits == 8 ? 256 * 4 : 0;
    const uint32_t offset = 14 + 40 + (masked ? 12 : 0) + palettebytes;
    const size_t rowbytes = bmprowbytes(picture.width(), bits);
    const size_t imagebytes = rowbytes * static_cast<size_t>(picture.height());

    std::vector<uint8_t> out;
    out.reserve(offset + imagebytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<uint32_t>(offset + imagebytes));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(picture.width()));
    put32(out, static_cast<uint32_t>(picture.height()));  // bottom-up rows
    put16(out, 1);
    put16(out, static_cast<uint32_t>(bits));
    put32(out, masked ? 3 : 0);
    put32(out, static_cast<uint32_t>(imagebytes));
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, bits == 8 ? 256 : 0);
    put32(out, 0);
    if (masked) {
        put32(out, 0xF800);
        put32(out, 0x07E0);
        put32(out, 0x001F);
    }
    if (bits == 8)
        for (uint32_t c : picture.palette) put32(out, c & 0xFFFFFF);
    for (int y = picture.height() - 1; y >= 0; --y) {
        const uint8_t* row = picture.row(y);
        out.insert(out.end(), row, row + picture.pitch());
        out.resize(out.size() + rowbytes - picture.pitch(), 0);
    }
    return out;
}

tbitmap decodebmp(std::span<const uint8_t> bytes) {
    tbmpinfo info = readbmpheader(bytes);
    bool supported = (info.compression == 0 &&
                      (info.bits == 1 || info.bits == 4 || info.bits == 8 || info.bits == 16 ||
                       info.bits == 24 || info.bits == 32)) ||
                     (info.compression == 3 && (info.bits == 16 || info.bits == 32));
    if (!supported) unsupported();
    readmasks(bytes, info);

    tbitmap out(info.width, info.height, targetbits(info));
    if (info.bits <= 8) readpalette(bytes, info, out);
    const size_t rowbytes = bmprowbytes(info.width, info.bits);
    if (info.pixels > bytes.size() ||
        (bytes.size() - info.pixels) / rowbytes < static_cast<size_t>(info.height))
        damaged();
    for (int i = 0; i < info.height; ++i) {
        int y = info.topdown ? i : info.height - 1 - i;
        decoderow(bytes.data() + info.pixels + rowbytes * static_cast<size_t>(i), info, out, y);
    }
    return out;
}

std::vector<uint8_t> encodepng(const tbitmap& picture) {
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.width()) * 3 *
                             static_cast<size_t>(picture.height()));
    uint8_t* p = rgb.data();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            uint32_t c = picture.rgb(x, y);
            *p++ = static_cast<uint8_t>(c >> 16);
            *p++ = static_cast<uint8_t>(c >> 8);
            *p++ = static_cast<uint8_t>(c);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width());
    image.height = static_cast<png_uint_32>(picture.height());
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write file");
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write file");
    out.resize(size);
    return out;
}

tbitmap decodepng(std::span<const uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw std::runtime_error("damaged PNG file");
    if (static_cast<int64_t>(image.width) * image.height > maxpicturepixels) {
        png_image_free(&image);
        throw std::runtime_error("damaged PNG file");
    }
    image.format = PNG_FORMAT_BGRA;
    tbitmap out(static_cast<int>(image.width), static_cast<int>(image.height), 32);
    if (!png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr))
        throw std::runtime_error("damaged PNG file");  // finish_read frees on failure
    // Lay every pixel over black so the unused top byte ends up 0.
    for (size_t i = 0; i < out.data.size(); i += 4) {
        uint32_t a = out.data[i + 3];
        for (size_t c = 0; c < 3; ++c) out.data[i + c] = static_cast<uint8_t>((out.data[i + c] * a + 127) / 255);
        out.data[i + 3] = 0;
    }
    return out;
}

tbitmap loadpicture(const std::string& path) {
    std::vector<uint8_t> bytes = readwholefile(path);
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) return decodepng(bytes);
    return decodebmp(bytes);
}

void savebmp(const tbitmap& picture, const std::string& path) {
    writewholefile(path, encodebmp(picture));
}

void savepng(const tbitmap& picture, const std::string& path) {
    writewholefile(path, encodepng(picture));
}

void savepicture(const tbitmap& picture, const std::string& path) {
    if (endswithnocase(path, ".png"))
        savepng(picture, path);
    else if (endswithnocase(path, ".bmp"))
        savebmp(picture, path);
    else
        throw std::runtime_error("unknown picture file type");
}
