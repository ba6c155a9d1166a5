/*
 * Maps one flat index range (cartridge RAM, then work RAM, then high RAM) onto the machine's
 * memory and narrows a set of candidate indices. start fixes the range, marks every usable index a
 * candidate and snapshots every byte. Each search drops the candidates that fail the comparison
 * against the snapshot or a constant, recounts the rest and takes a fresh snapshot. The text
 * methods turn an index back into the CPU address and bank it is seen at.
 */
#include "cheats/cheatsearch.h"

#include <algorithm>
#include <cstdio>

#include "cart/cartmbcbase.h"
#include "core/gb.h"

namespace {

constexpr int32_t cartrambank = 8192;
constexpr int32_t wrambank = 4096;
constexpr size_t copywidth = 80;

}  // namespace

tcheatsearch::tspace tcheatsearch::spaceof(tgb& machine)
{
    tspace s;
    if (auto* cart = dynamic_cast<tcartmbcbase*>(machine.cart.get())) {
        // A negative size gives no cartridge RAM, and a larger one is cut to 128 KiB, so the index
        // range stays bounded.
        s.cartram = std::clamp(cart->ramsize, 0, maxcartram);
        s.cart = cart;
    }
    s.gbc = machine.gbcmode;
    s.wram = s.gbc ? 32768 : 8192;
    return s;
}

uint8_t tcheatsearch::current(tgb& machine, int32_t index) const
{
    if (index < space.cartram) {
        auto* cart = dynamic_cast<tcartmbcbase*>(machine.cart.get());
        // An index inside the clamped size but past the cartridge's actual RAM vector reads as
        // 0xFF.
        return cart && static_cast<size_t>(index) < cart->ram.size() ? cart->ram[static_cast<size_t>(index)] : 0xFF;
    }
    index -= space.cartram;
    if (index < space.wram)
        return machine.wram[index];
    return machine.hram[index - space.wram];
}

// The byte, or in 16-bit mode the little-endian word starting there.
int32_t tcheatsearch::value(tgb& machine, int32_t index) const
{
    int32_t v = current(machine, index);
    // Bytes 0x34 at index and 0x12 at index + 1 give 0x1234.
    return sixteen ? v | current(machine, index + 1) << 8 : v;
}

// In 16-bit mode the last index has no following byte, so it cannot start a word.
int32_t tcheatsearch::usable() const { return space.size() - (sixteen ? 1 : 0); }

void tcheatsearch::start(tgb& machine, bool words)
{
    sixteen = words;
    space = spaceof(machine);
    size_t size = static_cast<size_t>(space.size());
    candidate.assign(size, 1);
    snapshot.resize(size);
    for (int32_t i = 0; i < space.size(); i++)
        snapshot[static_cast<size_t>(i)] = current(machine, i);
    if (sixteen)
        candidate.back() = 0;
    count = usable();
}

void tcheatsearch::search(tgb& machine, tcomparison how, bool negate, std::optional<int32_t> constant)
{
    // The cartridge pointer is part of the comparison, so a new cartridge, a new RAM size or a GBC
    // mode change starts over in the current width.
    if (candidate.empty() || !(spaceof(machine) == space)) {
        start(machine, sixteen);
        return;
    }
    count = 0;
    for (int32_t i = usable() - 1; i >= 0; i--) {
        size_t at = static_cast<size_t>(i);
        if (!candidate[at])
            continue;
        int32_t now = value(machine, i);
        int32_t reference = constant ? *constant
                            : sixteen ? snapshot[at] | snapshot[at + 1] << 8
                                      : snapshot[at];
        bool holds = how == equalto ? now == reference : how == above ? now > reference : now < reference;
        // With negate, equalto keeps the values that changed and above keeps those not greater.
        candidate[at] = holds != negate;
        count += candidate[at];
    }
    // All bytes are retaken, not only the candidates', so the next search compares with the values
    // seen now.
    for (int32_t i = 0; i < space.size(); i++)
        snapshot[static_cast<size_t>(i)] = current(machine, i);
}

std::vector<int32_t> tcheatsearch::candidates() const
{
    std::vector<int32_t> list;
    list.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < candidate.size(); i++)
        if (candidate[i])
            list.push_back(static_cast<int32_t>(i));
    return list;
}

uint16_t tcheatsearch::address(int32_t index) const
{
    // Each 8 KiB cartridge bank appears at 0xA000: index 0x2005, in bank 1, gives 0xA005.
    if (index < space.cartram)
        return static_cast<uint16_t>(0xA000 + (index & 0x1FFF));
    index -= space.cartram;
    if (index < space.wram)
        return static_cast<uint16_t>((index < wrambank ? 0xC000 : 0xD000) + (index & 0xFFF));
    return static_cast<uint16_t>(0xFF80 + index - space.wram);
}

std::string tcheatsearch::addresstext(int32_t index) const
{
    int bank = -1;
    if (index < space.cartram) {
        // A prefix is shown only for cartridge RAM of more than one bank and for GBC work RAM from
        // 0xD000 up; high RAM never has one.
        if (space.cartram > cartrambank)
            bank = index / cartrambank;
    } else if (int32_t j = index - space.cartram; j < space.wram && j >= wrambank && space.gbc) {
        bank = j / wrambank;
    }
    char text[16];
    if (bank >= 0)
        std::snprintf(text, sizeof text, "%X:%04X", bank & 15, address(index));
    else
        std::snprintf(text, sizeof text, "  %04X", address(index));
    return text;
}

std::string tcheatsearch::entrytext(int32_t index) const
{
    char value[8];
    // Only the snapshot byte is shown, even in 16-bit mode.
    std::snprintf(value, sizeof value, "=%02X ", snapshotvalue(index));
    return addresstext(index) + value;
}

std::string tcheatsearch::copytext() const
{
    std::string text;
    size_t linestart = 0;
    for (int32_t index : candidates()) {
        text += entrytext(index);
        // Every entry is 10 characters, such as "0:A000=3F ", so eight entries fill a line.
        if (text.size() - linestart >= copywidth) {
            text += "\r\n";
            linestart = text.size();
        }
    }
    return text;
}
