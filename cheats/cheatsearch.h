#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class tgb;
class tcart;

// The cheat searcher's logic: narrows down the RAM locations that hold a
// game value. "Start" takes a snapshot of all RAM; each "Search" keeps the
// locations whose value now compares in the chosen way with the snapshot
// (or with a constant) and takes a new snapshot.
//
// The search space is one flat index range: the cartridge RAM, then work
// RAM (32 KiB in GBC mode, else 8 KiB), then high RAM.
class tcheatsearch {
public:
    enum tcomparison { equalto, above, below };
    static constexpr int32_t maxcartram = 131072;
    static constexpr int32_t hramsize = 127;

    // Every index becomes a candidate (in 16-bit mode all but the last).
    void start(tgb& machine, bool words);
    // Keeps the candidates whose current value is `how` the reference (or,
    // with `negate`, is not); the reference is the snapshot or `value`.
    // Restarts instead when the search space changed since "Start".
    void search(tgb& machine, tcomparison how, bool negate, std::optional<int32_t> value);

    int32_t known() const { return count; }
    bool words() const { return sixteen; }
    // The candidates' indices in order.
    std::vector<int32_t> candidates() const;
    // "  C000", "0:A000", "7:DFFF": bank prefix (or two spaces) and address.
    std::string addresstext(int32_t index) const;
    // The address the CPU uses for an index (in whatever bank is mapped).
    uint16_t address(int32_t index) const;
    uint8_t snapshotvalue(int32_t index) const { return snapshot[static_cast<size_t>(index)]; }
    // One list entry: address text, "=", the snapshot value, a space.
    std::string entrytext(int32_t index) const;
    // The entries for the clipboard, a line break after the entry that
    // makes a line 80 characters or longer.
    std::string copytext() const;

private:
    struct tspace {
        int32_t cartram = 0;
        int32_t wram = 0;
        bool gbc = false;
        const tcart* cart = nullptr;
        int32_t size() const { return cartram + wram + hramsize; }
        bool operator==(const tspace&) const = default;
    };
    static tspace spaceof(tgb& machine);
    uint8_t current(tgb& machine, int32_t index) const;
    int32_t value(tgb& machine, int32_t index) const;
    int32_t usable() const;

    tspace space;
    bool sixteen = false;
    int32_t count = 0;
    std::vector<uint8_t> candidate;
    std::vector<uint8_t> snapshot;
};
