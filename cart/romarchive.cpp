#include "cart/romarchive.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Where the compressed stream starts and how large it says its result is.
struct tentry {
    size_t start = 0;
    uint64_t imagesize = 0;
};

uint32_t le16(std::span<const uint8_t> b, size_t at) { return b[at] | uint32_t(b[at + 1]) << 8; }

uint32_t le32(std::span<const uint8_t> b, size_t at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

bool isgzip(std::span<const uint8_t> b)
{
    return b.size() >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 0x08;
}

// Position after the zero-terminated text at `at`, or none.
std::optional<size_t> skipzeroterminated(std::span<const uint8_t> b, size_t at)
{
    while (at < b.size() && b[at] != 0)
        at++;
    if (at >= b.size())
        return std::nullopt;
    return at + 1;
}

std::optional<tentry> findgzipentry(std::span<const uint8_t> b)
{
    if (b.size() < 18)  // 10-byte header plus the 8-byte trailer
        return std::nullopt;
    uint8_t flags = b[3];
    size_t at = 10;
    if (flags & 0x04)
        at = 12 + le16(b, 10);
    for (uint8_t textflag : {uint8_t(0x08), uint8_t(0x10)}) {
        if (!(flags & textflag))
            continue;
        auto next = skipzeroterminated(b, at);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    if (flags & 0x02)
        at += 2;
    if (at >= b.size())
        return std::nullopt;
    return tentry{at, le32(b, b.size() - 4)};
}

// Sizes of one entry as the central directory gives them.
struct tsizes {
    uint64_t compressed = 0;
    uint64_t image = 0;
};

// The central directory's sizes for the entry whose local header starts at
// `local`. Streaming tools write zero sizes into the local header (flag bit
// 3) and the real ones only after the data and in the central directory.
std::optional<tsizes> centralsizes(std::span<const uint8_t> b, size_t local)
{
    constexpr size_t endrecord = 22, centralheader = 46;
    if (b.size() < endrecord)
        return std::nullopt;
    // The end record sits at the very end unless a comment follows it.
    size_t lowest = b.size() > endrecord + 0xFFFF ? b.size() - endrecord - 0xFFFF : 0;
    for (size_t end = b.size() - endrecord + 1; end-- > lowest;) {
        if (le32(b, end) != 0x06054B50)
            continue;
        size_t pos = le32(b, end + 16);
        for (uint32_t count = le16(b, end + 10); count > 0; count--) {
            if (pos > end || end - pos < centralheader || le32(b, pos) != 0x02014B50)
                return std::nullopt;
            if (le32(b, pos + 42) == local)
                return tsizes{le32(b, pos + 20), le32(b, pos + 24)};
            pos += centralheader + le16(b, pos + 28) + le16(b, pos + 30) + le16(b, pos + 32);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Local entries are found by scanning for their signature; we do not trust
// the central directory of archives that may have been cut short, and ask it
// only for the sizes a streamed entry leaves out.
std::optional<tentry> findzipentry(std::span<const uint8_t> b)
{
    std::optional<tentry> found;
    if (b.size() < 30)
        return found;
    uint64_t pos = 0;
    while (pos < b.size() - 30) {
        bool local = le32(b, pos) == 0x04034B50 && le16(b, pos + 8) == 8;
        if (!local) {
            pos++;
            continue;
        }
        uint32_t namelength = le16(b, pos + 26);
        uint32_t extralength = le16(b, pos + 28);
        tsizes sizes{le32(b, pos + 18), le32(b, pos + 22)};
        if (le16(b, pos + 6) & 0x08)
            sizes = centralsizes(b, pos).value_or(tsizes{});
        if (namelength <= 255 && pos + 30 + namelength <= b.size()) {
            std::string name(b.begin() + pos + 30, b.begin() + pos + 30 + namelength);
            // The last ROM entry of the archive wins.
            if (isromentryname(name))
                found = tentry{pos + 30 + namelength + extralength, sizes.image};
        }
        // An entry of unknown size is stepped over byte by byte.
        pos += sizes.compressed ? 30 + namelength + extralength + sizes.compressed : 1;
    }
    return found;
}

// Inflates a raw DEFLATE stream into exactly `size` bytes. Output past the
// declared size, a damaged stream or one that stops before its end block
// are failures; a stream that ends early leaves the rest zero.
std::optional<std::vector<uint8_t>> rawinflate(std::span<const uint8_t> input, size_t size)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return std::nullopt;
    // Grown as the stream fills it: a damaged stream may claim megabytes,
    // and its failure should cost no more than what it held.
    std::vector<uint8_t> image(std::min<size_t>(size, 0x10000));
    zs.next_in = const_cast<Bytef*>(input.data());
    zs.avail_in = static_cast<uInt>(input.size());
    size_t done = 0;
    int result = Z_OK;
    do {
        if (done == image.size())
            image.resize(std::min(size, image.size() * 2));
        zs.next_out = image.data() + done;
        zs.avail_out = static_cast<uInt>(image.size() - done);
        result = inflate(&zs, Z_NO_FLUSH);
        done = image.size() - zs.avail_out;
        // A full buffer may leave output behind in the inflater even when
        // all input has been taken.
    } while (result == Z_OK && done < size && (zs.avail_in > 0 || zs.avail_out == 0));
    if (result == Z_OK && done == size) {
        // Full: the stream must end here without another byte.
        uint8_t spare;
        zs.next_out = &spare;
        zs.avail_out = 1;
        result = inflate(&zs, Z_NO_FLUSH);
        if (zs.avail_out == 0)
            result = Z_DATA_ERROR;
    }
    inflateEnd(&zs);
    if (result != Z_STREAM_END)
        return std::nullopt;
    image.resize(size);
    return image;
}

}  // namespace

bool isromentryname(const std::string& name)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    for (const char* extension : {".GB", ".GBC", ".GMB", ".SGB", ".CGB"})
        if (upper.ends_with(extension))
            return true;
    return false;
}

std::optional<std::vector<uint8_t>> unpackromarchive(std::span<const uint8_t> archive,
                                                     size_t maxsize)
{
    std::optional<tentry> entry = isgzip(archive) ? findgzipentry(archive) : findzipentry(archive);
    if (!entry || entry->imagesize == 0 || entry->imagesize > maxsize ||
        entry->start >= archive.size())
        return std::nullopt;
    return rawinflate(archive.subspan(entry->start), size_t(entry->imagesize));
}
