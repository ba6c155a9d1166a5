#pragma once
#include <cstdint>
#include <vector>

#include "sound/soundoutput.h"

// An output that keeps every page it gets, pacing or not as a test needs.
class tcaptureoutput : public Tsoundoutput {
public:
    bool pacesoutput() override { return paces; }
    void writepage(const uint8_t* buffer) override
    {
        if (active)
            pages.emplace_back(buffer, buffer + pagebytes());
    }

    // 16-bit stereo pages as (left, right) pairs.
    std::vector<int16_t> side(int which) const
    {
        std::vector<int16_t> out;
        for (const auto& page : pages)
            for (size_t i = 2 * which; i + 1 < page.size(); i += 4)
                out.push_back(static_cast<int16_t>(page[i] | page[i + 1] << 8));
        return out;
    }

    bool paces = false;
    std::vector<std::vector<uint8_t>> pages;
};
