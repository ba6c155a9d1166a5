#include "cart/cartmbcbase.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "cart/batteryfile.h"
#include "cart/chunkread.h"
#include "base/random.h"
#include "base/settings.h"
#include "base/files.h"

namespace {

constexpr int32_t rombanksize = 0x4000;
constexpr int32_t rambanksize = 0x2000;

int32_t roundup(int32_t value, int32_t unit) { return (value + unit - 1) / unit * unit; }

// All ones from bit 0 up to the highest set bit.
int32_t fillbelowhighestbit(int32_t value)
{
    for (int shift = 1; shift < 32; shift <<= 1)
        value |= value >> shift;
    return value;
}

}  // namespace

void tcartmbcbase::reset()
{
    tcart::reset();
    if (!allocated)
        allocatebuffers();
    if (!sraminited) {
        randomiseram();
        sraminited = true;
    }
    rombankmask = fillbelowhighestbit(roundup(romsize, rombanksize) / rombanksize - 1);
    setsramenable(false);
    directrom = true;
    directram = true;
    setrombank(1);
    setrambank(0);
    mapbank0();
}

void tcartmbcbase::allocatebuffers()
{
    allocated = true;
    romalloc = roundup(std::max(romsize, 0), rombanksize);
    // Never shrink: a cartridge may have grown its buffer already.
    if (rom.size() < size_t(romalloc))
        rom.resize(size_t(romalloc), 0xFF);
    ramalloc = roundup(std::max(ramsize, 0), rambanksize);
    ram.resize(std::max(ram.size(), size_t(ramalloc)));
    std::fill(ram.begin() + std::max(ramsize, 0), ram.begin() + ramalloc, 0xFF);
}

void tcartmbcbase::randomiseram(int32_t from)
{
    const size_t end = std::min(size_t(std::max(ramsize, 0)), ram.size());
    const size_t start = std::min(size_t(std::max(from, 0)), end);
    std::generate(ram.begin() + std::ptrdiff_t(start), ram.begin() + std::ptrdiff_t(end), randombyte);
}

std::span<const uint8_t> tcartmbcbase::romimage() const
{
    return {rom.data(), std::min(size_t(std::max(romsize, 0)), rom.size())};
}

std::vector<uint8_t> tcartmbcbase::takeimage()
{
    std::vector<uint8_t> image = std::move(rom);
    image.resize(size_t(std::max(romsize, 0)));
    rom.clear();
    romalloc = 0;
    // Our pages pointed into the buffer that just left.
    tcart::reset();
    return image;
}

void tcartmbcbase::setsramenable(bool on)
{
    // Without EmulateSramD games that forget to enable RAM still work.
    if (!on && !activesettings.EmulateSramD && !forcesramdisable)
        on = true;
    sramenable = on;
    mapram();
}

void tcartmbcbase::setdirectram(bool on)
{
    directram = on;
    mapram();
}

void tcartmbcbase::setrombank(int32_t bank)
{
    rombankreg = static_cast<uint32_t>(bank);
    // The zero rule looks at the whole value: 0x20 on a small image masks
    // to bank 0 and stays there.
    if (!allowbank0 && bank == 0)
        bank = 1;
    rombank = bank & rombankmask;
    maprom();
}

void tcartmbcbase::setrambank(int32_t bank)
{
    bank &= rambankmask();
    rambank = bank;
    if (bank > highestrambank)
        notehighestrambank(bank);
    mapram();
}

int32_t tcartmbcbase::rambankmask() { return std::max(0, (ramsize - 1) / rambanksize); }

void tcartmbcbase::notehighestrambank(int32_t bank)
{
    highestrambank = std::clamp(bank, 0, rambankmask());
}

void tcartmbcbase::setpages(int first, int count, uint8_t* start)
{
    for (int i = 0; i < count; i++)
        setpage(first + i, start ? start + i * 0x1000 : nullptr);
}

// A page may point into a buffer only where the buffer really holds a
// whole bank; everything else goes through the read handlers.
void tcartmbcbase::writembc3registers(uint16_t address, uint8_t value)
{
    switch (address & 0xE000) {
    case 0x0000:
        ramenablewrite(value);
        break;
    case 0x2000:
        setrombank(value & 0x7F);
        break;
    case 0x4000:
        setrambank(value & 0x0F);
        break;
    }
}

bool tcartmbcbase::holdsrombank(int32_t bank)
{
    int64_t end = (int64_t(bank) + 1) * rombanksize;
    return bank >= 0 && romalloc >= end && int64_t(rom.size()) >= end;
}

bool tcartmbcbase::holdsrambank(int32_t bank)
{
    int64_t end = (int64_t(bank) + 1) * rambanksize;
    return bank >= 0 && ramalloc >= end && int64_t(ram.size()) >= end;
}

void tcartmbcbase::maprom()
{
    bool direct = directrom && holdsrombank(rombank);
    setpages(4, 4, direct ? rom.data() + size_t(rombank) * rombanksize : nullptr);
}

void tcartmbcbase::mapbank0()
{
    setpages(0, 4, holdsrombank(0) ? rom.data() : nullptr);
    setrombank(rombank);
}

void tcartmbcbase::mapram()
{
    bool direct = sramenable && directram && holdsrambank(rambank);
    setpages(10, 2, direct ? ram.data() + size_t(rambank) * rambanksize : nullptr);
}

uint8_t tcartmbcbase::readrom(uint16_t address)
{
    int64_t offset = address < 0x4000 ? address
                                      : int64_t(rombank) * rombanksize + (address & 0x3FFF);
    return offset < romsize && size_t(offset) < rom.size() ? rom[size_t(offset)] : 0xFF;
}

uint8_t tcartmbcbase::readram(uint16_t address)
{
    if (!sramenable)
        return 0xFF;
    int64_t offset = int64_t(address - 0xA000) + int64_t(rambank) * rambanksize;
    return offset >= 0 && offset < ramsize && size_t(offset) < ram.size() ? ram[size_t(offset)]
                                                                           : 0xFF;
}

void tcartmbcbase::writeram(uint16_t address, uint8_t value)
{
    if (!sramenable)
        return;
    int64_t offset = int64_t(address - 0xA000) + int64_t(rambank) * rambanksize;
    if (offset >= 0 && offset < ramsize && size_t(offset) < ram.size())
        ram[size_t(offset)] = value;
}

int32_t tcartmbcbase::bankof(uint16_t address)
{
    if (address >= 0x4000 && address < 0x8000)
        return rombank;
    if (address >= 0xA000 && address < 0xC000)
        return rambank;
    return 0;
}

std::string tcartmbcbase::mappername() { return "(no_MBC)"; }

uint8_t tcartmbcbase::peekrom(int32_t bank, uint16_t address)
{
    if (directrom) {
        uint32_t count = 0;
        const uint8_t* bytes = peekromspan(bank, address, count);
        return bytes ? *bytes : 0xFF;
    }
    if (address < 0x4000 || address >= 0x8000 || bank == rombank)
        return readrom(address);
    // Only readrom looks at the field; the pages stay as the CPU sees them.
    int32_t saved = rombank;
    rombank = bank;
    uint8_t value = readrom(address);
    rombank = saved;
    return value;
}

const uint8_t* tcartmbcbase::peekromspan(int32_t bank, uint16_t address, uint32_t& count) const
{
    if (!directrom)
        return nullptr;
    const int64_t offset = int64_t(bank) * rombanksize + (address & 0x3FFF);
    const int64_t end = std::min<int64_t>(romsize, int64_t(rom.size()));
    if (offset < 0 || offset >= end)
        return nullptr;
    count = static_cast<uint32_t>(std::min<int64_t>(rombanksize - (address & 0x3FFF), end - offset));
    return rom.data() + offset;
}

const uint8_t* tcartmbcbase::peekramspan(int32_t bank, uint16_t address, uint32_t& count) const
{
    static const std::vector<uint8_t> switchedoff(rambanksize, 0xFF);
    count = static_cast<uint32_t>(rambanksize - (address & 0x1FFF));
    if (!sramenable)
        return switchedoff.data() + (address & 0x1FFF);
    const int64_t offset = int64_t(bank) * rambanksize + (address & 0x1FFF);
    const int64_t end = std::min<int64_t>(ramsize, int64_t(ram.size()));
    if (!directram || offset < 0 || offset >= end)
        return nullptr;
    count = static_cast<uint32_t>(std::min<int64_t>(count, end - offset));
    return ram.data() + offset;
}

uint8_t tcartmbcbase::peekram(int32_t bank, uint16_t address)
{
    uint32_t count = 0;
    if (const uint8_t* bytes = peekramspan(bank, address, count))
        return *bytes;
    if (bank == rambank)
        return readram(address);
    // Mappers decide in setrambank what the window shows (clock registers,
    // camera registers), so select the bank for real and put everything
    // back afterwards.
    int32_t savedbank = rambank;
    int32_t savedhighest = highestrambank;
    setrambank(bank);
    uint8_t value = readram(address);
    setrambank(savedbank);
    highestrambank = savedhighest;
    return value;
}

int32_t tcartmbcbase::sramsavesize()
{
    if (ramsize != 131072)
        return ramsize;
    // A 128 KiB cartridge is saved only as far as its program has used it.
    int32_t banks = highestrambank + 1;
    banks = banks <= 1 ? 1 : banks <= 4 ? 4 : 16;
    return std::min(ramsize, banks * rambanksize);
}

void tcartmbcbase::loadsram(const uint8_t* bytes, int32_t count)
{
    count = std::clamp(count, 0, std::max(ramsize, 0));
    if (!allocated && ram.size() < size_t(std::max(ramsize, 0)))
        ram.resize(size_t(ramsize));
    // Only what the bytes leave out gets noise: a state holds the whole RAM.
    if (count > 0)
        std::memcpy(ram.data(), bytes, size_t(count));
    randomiseram(count);
    sraminited = true;
    notehighestrambank((count - 1) / rambanksize);
}

void tcartmbcbase::savestate(const tblockwriter& block, const tintwriter& integer)
{
    integer("ROMB", static_cast<int32_t>(rombankreg));
    if (ramsize <= 0)
        return;
    integer("SRMB", rambank);
    uint8_t enable = sramenable ? 1 : 0;
    block("sramenable", &enable, 1);
    int32_t size = std::min<int32_t>(sramsavesize(), int32_t(ram.size()));
    block("SRAM", ram.data(), size);
    uint8_t mode = mbc1mode ? 1 : 0;
    block("mbc1mode", &mode, 1);
}

void tcartmbcbase::loadchunk(const tchunk& chunk)
{
    if (chunk.name == "ROMB")
        setrombank(chunkint(chunk));
    else if (chunk.name == "SRMB")
        setrambank(chunkint(chunk));
    else if (chunk.name == "SRAM")
        loadsram(chunk.data, chunk.data ? chunk.size : 0);
    else if (chunk.name == "sramenable")
        setsramenable(chunkbool(chunk));
    else if (chunk.name == "mbc1mode")
        mbc1mode = chunkbool(chunk);
}

void tcartmbcbase::loadbatteryextra(const uint8_t*, int32_t) {}

std::vector<uint8_t> tcartmbcbase::getbatteryextra() { return {}; }

void tcartmbcbase::loadbattery()
{
    reset();
    batteryunread = false;
    if (!battery || filebase.empty())
        return;
    // The split never uses more than RAM plus one block of under 8 KiB.
    size_t limit = size_t(std::max(ramsize, 0)) + 8191;
    std::optional<std::vector<uint8_t>> bytes = readbatteryfile(filebase + ".sav", limit);
    if (!bytes)
        return;
    tbatterysplit split = splitbatteryfile(int64_t(bytes->size()), ramsize);
    if (split.ram > 0)
        loadsram(bytes->data(), split.ram);
    if (split.extra > 0)
        loadbatteryextra(bytes->data() + split.ram, split.extra);
}

void tcartmbcbase::savebattery()
{
    // Before the first reset the RAM buffer holds nothing worth keeping, and
    // writing it would wipe the file of a cartridge that was never loaded.
    if (!battery || filebase.empty() || !allocated)
        return;
    std::vector<uint8_t> extra = getbatteryextra();
    if (ramsize <= 0 && extra.empty())
        return;
    std::vector<uint8_t> file;
    int32_t ramcount = std::clamp<int32_t>(sramsavesize(), 0, int32_t(ram.size()));
    file.reserve(size_t(ramcount) + extra.size());
    file.insert(file.end(), ram.begin(), ram.begin() + ramcount);
    file.insert(file.end(), extra.begin(), extra.end());
    // Written beside the old file and renamed over it: a crash or a full
    // disk leaves the previous save intact.
    std::string path = filebase + ".sav";
    if (batteryunread)
        throw std::runtime_error("battery file " + path + " was not read, so it is not overwritten");
    keepunknownbattery(path);
    std::string reason = replacefile(path, file);
    if (!reason.empty())
        throw std::runtime_error("cannot write battery file " + path + ": " + reason);
}

bool tcartmbcbase::batterysizeknown(int64_t size)
{
    int32_t rams[] = {std::max(ramsize, 0), 8192, 32768};
    int rampicks = ramsize == 131072 ? 3 : 1;
    // The MBC3 clock block: 48 bytes, or 44 from older writers.
    for (int32_t block : {0, 44, 48})
        for (int i = 0; i < rampicks; i++)
            if (size == int64_t(rams[i]) + block)
                return true;
    return false;
}

// A file of a size we never write was made by something else (another
// program, a file put there by mistake): it is kept beside ours rather
// than lost.
void tcartmbcbase::keepunknownbattery(const std::string& path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || batterysizeknown(int64_t(size)))
        return;
    std::string backup = path + ".bak";
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw std::runtime_error("battery file " + path + " has an unexpected size (" + std::to_string(size) +
                                 " bytes) and cannot be kept as " + backup + ", so it is not overwritten");
    batterynote = "battery file " + path + " had an unexpected size (" + std::to_string(size) +
                  " bytes); the old file is kept as " + backup;
}

// What failed to be read is never replaced by the next save.
std::optional<std::vector<uint8_t>> tcartmbcbase::readbatteryfile(const std::string& path, size_t maxbytes)
{
    try {
        return readfilehead(path, maxbytes);
    } catch (const std::runtime_error& error) {
        batteryunread = true;
        throw std::runtime_error("cannot read battery file " + path + ": " + error.what());
    }
}
