#include "cart/romheader.h"

#include <array>

#include "cart/cartmbcbase.h"

namespace {

struct ttypeentry {
    uint8_t type;
    tcarttype info;
};

constexpr uint8_t ram = featureram, bat = featurebattery, tim = featuretimer,
                  rum = featurerumble;

constexpr std::array<ttypeentry, 27> typetable{{
    {0x00, {kindrom, 0, 0}},
    {0x01, {kindmbc, 1, 0}},
    {0x02, {kindmbc, 1, ram}},
    {0x03, {kindmbc, 1, ram | bat}},
    {0x05, {kindmbc, 2, ram}},
    {0x06, {kindmbc, 2, ram | bat}},
    {0x08, {kindrom, 0, ram}},
    {0x09, {kindrom, 0, ram | bat}},
    {0x0B, {kindmmm0, 1, 0}},
    {0x0C, {kindmmm0, 1, ram}},
    {0x0D, {kindmmm0, 1, ram | bat}},
    {0x0F, {kindmbc, 3, bat | tim}},
    {0x10, {kindmbc, 3, ram | bat | tim}},
    {0x11, {kindmbc, 3, 0}},
    {0x12, {kindmbc, 3, ram}},
    {0x13, {kindmbc, 3, ram | bat}},
    {0x19, {kindmbc, 5, 0}},
    {0x1A, {kindmbc, 5, ram}},
    {0x1B, {kindmbc, 5, ram | bat}},
    {0x1C, {kindmbc, 5, rum}},
    {0x1D, {kindmbc, 5, ram | rum}},
    {0x1E, {kindmbc, 5, ram | bat | rum}},
    {0x22, {kindmbc, 7, ram | bat}},
    {0xBE, {kindbung, 0, ram | bat}},
    {0xFC, {kindcamera, 0, ram | bat}},
    {0xFE, {kindhuc, 3, ram | bat}},
    {0xFF, {kindhuc, 1, ram | bat}},
}};

const char* const kindnames[] = {"ROM", "MBC", "HuC", "custom", "GB_camera", "MMM0", "Sachen",
                                 "Bung"};
const char* const featurenames[] = {"RAM", "BATTERY", "TIMER", "RUMBLE"};

}  // namespace

std::optional<tcarttype> carttypeinfo(uint8_t type)
{
    for (const ttypeentry& entry : typetable) {
        if (entry.type != type)
            continue;
        tcarttype info = entry.info;
        if (info.kind == kindmbc && info.mapper == 0)
            info.kind = kindrom;
        return info;
    }
    return std::nullopt;
}

std::string carttypename(uint8_t type)
{
    auto info = carttypeinfo(type);
    if (!info)
        return "unknown type";
    std::string name = kindnames[info->kind];
    if (info->mapper != 0)
        name += std::to_string(info->mapper);
    for (int bit = 0; bit < 4; bit++)
        if (info->features & (1 << bit))
            name += std::string("+") + featurenames[bit];
    return name;
}

int32_t romsizebanks(uint8_t code)
{
    if (code <= 0x08)
        return 2 << code;
    switch (code) {
    case 0x52: return 72;
    case 0x53: return 80;
    case 0x54: return 96;
    }
    return -1;
}

int32_t ramsizebytes(uint8_t code)
{
    static constexpr int32_t sizes[] = {0, 2048, 8192, 32768, 131072, 65536};
    return code < std::size(sizes) ? sizes[code] : -1;
}

std::string sizetext(int64_t bytes)
{
    if (bytes < 0)
        return "unknown";
    static const char* const units[] = {" B", " KiB", " MiB", " GiB"};
    int unit = 0;
    while (unit < 3 && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        unit++;
    }
    return std::to_string(bytes) + units[unit];
}

std::string romtitle(tcart& cart)
{
    std::string title;
    for (uint16_t address = 0x0134; address <= 0x0143; address++) {
        uint8_t c = cart.readrom(address);
        if (c != 0 && c < 0x80)
            title += static_cast<char>(c);
    }
    return title;
}

std::string rominfotext(const std::string& rompath, tcart* cart,
                        const std::function<uint8_t(uint16_t)>& read)
{
    if (!cart || rompath.empty())
        return "No rom loaded";
    std::string text = "file: " + rompath + "\r";
    text += "name: " + romtitle(*cart) + "\r";
    text += "cart type: " + cart->mappername() + "\r";
    if (auto* banked = dynamic_cast<tcartmbcbase*>(cart)) {
        text += "ROM size: " + std::to_string(banked->romsize) + " bytes\r";
        text += "RAM size: " + std::to_string(banked->ramsize) + " bytes\r";
        text += std::string("battery: ") + (banked->battery ? "Yes" : "No") + "\r";
    }
    uint8_t colour = read(0x0143);
    if ((colour & 0xC0) == 0xC0)
        text += "GBC exclusive";
    else if (colour & 0x80)
        text += "GBC support\r";
    if (read(0x0146) == 3 && read(0x014B) == 0x33)
        text += "SGB support\r";
    return text;
}
