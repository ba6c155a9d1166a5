#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class tcart;

// Cartridge header helpers: the type table, size codes and the texts the
// ROM info box and the debugger show.

enum tcartkind : int32_t {
    kindrom = 0,
    kindmbc = 1,
    kindhuc = 2,
    kindcustom = 3,
    kindcamera = 4,
    kindmmm0 = 5,
    kindsachen = 6,
    kindbung = 7,
};

enum tcartfeature : uint8_t {
    featureram = 1,
    featurebattery = 2,
    featuretimer = 4,
    featurerumble = 8,
};

struct tcarttype {
    int32_t kind = kindrom;
    int32_t mapper = 0;
    uint8_t features = 0;
};

// None for a type byte we do not know.
std::optional<tcarttype> carttypeinfo(uint8_t type);
// "MBC3+RAM+BATTERY", "ROM", "unknown type", ...
std::string carttypename(uint8_t type);
// In 16 KiB banks; -1 for an unknown code.
int32_t romsizebanks(uint8_t code);
// In bytes; -1 for an unknown code.
int32_t ramsizebytes(uint8_t code);
// "32 KiB", "1536 B", "unknown" for a negative count.
std::string sizetext(int64_t bytes);
// The title at 0x0134-0x0143 as the cartridge's readrom gives it, without
// NULs and bytes of 0x80 and up.
std::string romtitle(tcart& cart);

// The "ROM info" text; `read` is the machine's memory read, so the header
// lines show what the CPU sees. "No rom loaded" without a cartridge or path.
std::string rominfotext(const std::string& rompath, tcart* cart,
                        const std::function<uint8_t(uint16_t)>& read);
