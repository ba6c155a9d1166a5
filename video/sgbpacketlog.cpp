#include "video/sgbpacketlog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char* const names[] = {"PAL01",   "PAL23",    "PAL03",    "PAL12",    "ATTR_BLK", "ATTR_LIN", "ATTR_DIV",
                             "ATTR_CHR", "SOUND",    "SOU_TRN",  "PAL_SET",  "PAL_TRN",  "ATRC_EN",  "TEST_EN",
                             "ICON_EN", "DATA_SND", "DATA_TRN", "MLT_REQ",  "JUMP",     "CHR_TRN",  "PCT_TRN",
                             "ATTR_TRN", "ATTR_SET", "MASK_EN",  "OBJ_TRN"};

constexpr size_t prefixwidth = 14;

}  // namespace

void tsgbpacketlog::add(const uint8_t* packets, int count) {
    count = std::clamp(count, 0, 7);
    tcommand& c = commands.emplace_back();
    c.count = count;
    std::memcpy(c.data, packets, static_cast<size_t>(count) * 16);
    if (commands.size() > capacity) commands.pop_front();
    ++added;
}

const char* tsgbpacketlog::commandname(int code) {
    return code >= 0 && code < static_cast<int>(std::size(names)) ? names[code] : "unknown";
}

std::vector<std::string> tsgbpacketlog::lines(const tcommand& command) {
    std::vector<std::string> out;
    for (int i = 0; i < command.count; ++i) {
        const uint8_t* p = command.data + 16 * i;
        std::string text;
        if (i == 0) {
            char head[32];
            // First bytes above 199 (codes above 24) name no command.
            const char* name = p[0] > 199 ? "unknown" : commandname(p[0] >> 3);
            std::snprintf(head, sizeof head, "%d %02X %s", command.count, p[0] >> 3, name);
            text = head;
        }
        text.append(std::max(prefixwidth, text.size() + 1) - text.size(), ' ');
        for (int b = 0; b < 16; ++b) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", p[b]);
            if (b > 0) text += (b % 4 == 0) ? ' ' : '.';
            text += hex;
        }
        out.push_back(std::move(text));
    }
    return out;
}
