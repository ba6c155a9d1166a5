#include "cart/romload.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "cart/cartbung.h"
#include "cart/cartcamera.h"
#include "cart/cartgeneric.h"
#include "cart/carthuc.h"
#include "cart/cartmbc1.h"
#include "cart/cartmbc2.h"
#include "cart/cartmbc3.h"
#include "cart/cartmbc3timer.h"
#include "cart/cartmbc5.h"
#include "cart/cartmbc7.h"
#include "cart/cartmmm01.h"
#include "cart/cartsachen.h"
#include "cart/romarchive.h"
#include "cart/romheader.h"
#include "base/settings.h"
#include "base/files.h"

namespace {

constexpr size_t headerend = 0x150;
constexpr uint32_t logohashvalue = 0xEB65AF85;

void addwarning(std::string& warnings, const std::string& line)
{
    if (!warnings.empty())
        warnings += "\r\n";
    warnings += line;
}

std::string uppercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string filenameof(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's bytes, or none with the reason added to the warnings.
std::optional<std::vector<uint8_t>> readromfile(const std::string& path, std::string& warnings)
{
    if (!fileexists(path)) {
        addwarning(warnings, "Cannot open file");
        return std::nullopt;
    }
    try {
        return readfile(path, maxromsize);
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()) == notregulartext) {
            addwarning(warnings, "Cannot open file: not a regular file");
            return std::nullopt;
        }
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        addwarning(warnings, !ec && size > maxromsize ? "Bad file size" : "Cannot open file");
        return std::nullopt;
    }
}

// The sum the boot ROM checks: 0x0134-0x014D plus 25 must be 0.
bool headerchecksumok(const std::vector<uint8_t>& image)
{
    uint8_t sum = 25;
    for (size_t i = 0x134; i <= 0x14D; i++)
        sum += image[i];
    return sum == 0;
}

// A hash of the logo bitmap; the standard logo gives logohashvalue.
uint32_t logohash(const std::vector<uint8_t>& image)
{
    uint32_t h = 0;
    for (size_t i = 0x104; i <= 0x133; i++)
        h = std::rotl(h ^ image[i], 3);
    return h;
}

bool globalchecksumok(const std::vector<uint8_t>& image)
{
    return romchecksum(image) == (image[0x14E] << 8 | image[0x14F]);
}

bool issachen(const std::vector<uint8_t>& image)
{
    return image[0x104] == 0x7C && image[0x105] == 0xE7 && image[0x106] == 0xC0 &&
           image[0x108] == 0x17;
}

// What the header asks for, after the fallbacks for things we do not know.
struct tcartchoice {
    int32_t kind = kindrom;
    int32_t mapper = 0;
    bool ram = false, battery = false, timer = false, rumble = false, huc = false;
    int32_t ramsize = 0;
};

std::unique_ptr<tcartmbcbase> makecart(const tcartchoice& c)
{
    switch (c.kind) {
    case kindcamera: return std::make_unique<tcartcamera>();
    case kindhuc:
        if (c.mapper == 1)
            return std::make_unique<tcarthuc1>();
        return std::make_unique<tcarthuc3>();
    case kindmmm0:
        if (c.mapper == 1)
            return std::make_unique<tcartmmm01>();
        break;
    case kindsachen: return std::make_unique<tcartsachen>();
    case kindbung: return std::make_unique<tcartbung>();
    }
    switch (c.mapper) {
    case 0: return std::make_unique<tcartmbcbase>();
    case 1: return std::make_unique<tcartmbc1>();
    case 2: return std::make_unique<tcartmbc2>();
    case 3:
        if (c.timer)
            return std::make_unique<tcartmbc3timer>();
        return std::make_unique<tcartmbc3>();
    case 5:
        if (c.rumble)
            return std::make_unique<tcartmbc5rumble>();
        return std::make_unique<tcartmbc5>();
    case 7: return std::make_unique<tcartmbc7>();
    }
    return std::make_unique<tcartgeneric>();
}

tcartchoice choosecart(const std::vector<uint8_t>& image, std::string& warnings)
{
    tcartchoice c;
    if (issachen(image)) {
        // Sachen images carry no meaningful type byte. They get no RAM.
        c.kind = kindsachen;
        addwarning(warnings, "Detected sachen rom, emulating sachen mapper");
    } else if (auto info = carttypeinfo(image[0x147])) {
        c.kind = info->kind;
        c.mapper = info->mapper;
        c.ram = info->features & featureram;
        c.battery = info->features & featurebattery;
        c.timer = info->features & featuretimer;
        c.rumble = info->features & featurerumble;
        c.huc = info->kind == kindhuc;
    } else {
        c.ram = true;
        c.mapper = -1;
        static const char hex[] = "0123456789ABCDEF";
        std::string type{hex[image[0x147] >> 4], hex[image[0x147] & 15]};
        addwarning(warnings, "Unsupported cart type: " + type);
    }
    if (c.ram) {
        c.ramsize = ramsizebytes(image[0x149]);
        if (c.ramsize < 0) {
            addwarning(warnings, "Unsupported RAM size");
            c.ramsize = 131072;
        }
    }
    if (c.kind == kindrom && c.mapper == 0 && image.size() > 32768) {
        addwarning(warnings, "Header says to use no MBC but rom size requires MBC");
        c.mapper = -1;
    }
    if (activesettings.PDCartMode && !c.huc && !c.rumble && !c.timer && c.kind != kindcamera) {
        c.mapper = -1;
        addwarning(warnings, "Running in broken rom cart troubleshooting mode.");
        c.ramsize = std::max(c.ramsize, 131072);
    }
    return c;
}

}  // namespace

uint16_t romchecksum(std::span<const uint8_t> image)
{
    // Every byte, then the two of the sum itself taken out again.
    uint16_t sum = 0;
    for (uint8_t byte : image)
        sum = static_cast<uint16_t>(sum + byte);
    if (image.size() > 0x14F)
        sum = static_cast<uint16_t>(sum - image[0x14E] - image[0x14F]);
    return sum;
}

std::unique_ptr<tcart> cartfromimage(std::vector<uint8_t> image, std::string& romwarnings)
{
    if (image.size() < headerend) {
        addwarning(romwarnings, "Rom too small to contain a complete header.");
        return nullptr;
    }
    // Collected apart so that the closing verdict knows whether anything
    // was found in this image.
    std::string warnings;
    bool rejected = false;
    int32_t banks = romsizebanks(image[0x148]);
    if (banks < 0) {
        addwarning(warnings, "Unsupported ROM size");
        banks = 0;
    }
    if (uint64_t(banks) * 16384 != image.size())
        addwarning(warnings, "Rom size in header does not match actual rom size.");
    if (!headerchecksumok(image)) {
        addwarning(warnings, "Header checksum fails.");
        rejected = true;
    }
    if (logohash(image) != logohashvalue) {
        addwarning(warnings, "Logo check fails.");
        rejected = true;
    }
    if (!globalchecksumok(image))
        addwarning(warnings, "ROM checksum fails.");
    tcartchoice choice = choosecart(image, warnings);

    std::unique_ptr<tcartmbcbase> cart = makecart(choice);
    cart->romsize = static_cast<int32_t>(image.size());
    cart->rom = std::move(image);
    cart->ramsize = choice.ramsize;
    cart->battery = choice.battery;

    if (rejected)
        addwarning(warnings, "This rom would not work on a real gameboy.");
    else if (!warnings.empty())
        addwarning(warnings, "A real gameboy wouldn't care.");
    if (!warnings.empty())
        addwarning(romwarnings, warnings);
    return cart;
}

std::unique_ptr<tcart> loadromfile(const std::string& path, std::string& romwarnings)
{
    if (path.empty()) {
        addwarning(romwarnings, "no filename given");
        return nullptr;
    }
    // Only the file name counts: folders often have dots in their names.
    std::string name = filenameof(path);
    std::string fullpath = path;
    if (name.find('.') == std::string::npos) {
        name += ".gb";
        fullpath += ".gb";
    }
    bool archive = uppercase(name.substr(name.rfind('.'))).find('Z') != std::string::npos;

    auto bytes = readromfile(fullpath, romwarnings);
    if (!bytes)
        return nullptr;
    if (!archive && (bytes->size() < headerend || bytes->size() > maxromsize)) {
        addwarning(romwarnings, "Bad file size");
        return nullptr;
    }
    if (archive) {
        // A small ROM packs into very few bytes, so only what comes out of
        // the archive is held to the image sizes.
        auto image = unpackromarchive(*bytes, maxromsize);
        if (!image) {
            addwarning(romwarnings, "Could not unzip gameboy rom from archive");
            return nullptr;
        }
        if (image->size() < headerend) {
            addwarning(romwarnings, "Bad file size");
            return nullptr;
        }
        bytes = std::move(image);
    }
    return cartfromimage(std::move(*bytes), romwarnings);
}
