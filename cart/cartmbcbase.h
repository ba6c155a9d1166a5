#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cart/cart.h"

// The common banked cartridge: ROM and optional RAM buffers, one switchable
// ROM bank at 0x4000-0x7FFF and one RAM bank at 0xA000-0xBFFF, the battery
// file and the save-state chunks. Used as is for cartridges without a mapper
// chip ("(no_MBC)"); every mapper class refines its register writes.
class tcartmbcbase : public tcart {
public:
    int32_t bankof(uint16_t address) override;
    void mapbank0() override;
    void savestate(const tblockwriter& block, const tintwriter& integer) override;
    void loadchunk(const tchunk& chunk) override;
    void loadbattery() override;
    void savebattery() override;
    std::string mappername() override;
    void writeram(uint16_t address, uint8_t value) override;
    uint8_t readrom(uint16_t address) override;
    uint8_t readram(uint16_t address) override;
    void reset() override;

    // Bytes that follow the RAM in the battery file (the clock block).
    virtual void loadbatteryextra(const uint8_t* bytes, int32_t count);
    virtual std::vector<uint8_t> getbatteryextra();
    // Debugger reads of any bank; what the CPU sees is left as it was.
    virtual uint8_t peekrom(int32_t bank, uint16_t address);
    virtual uint8_t peekram(int32_t bank, uint16_t address);
    // Where peekrom's bytes from `address` of `bank` on lie in the image,
    // with how many follow in the bank (`count`); null when peekrom does not
    // read them straight from it.
    const uint8_t* peekromspan(int32_t bank, uint16_t address, uint32_t& count) const;
    // The same for peekram's bytes (a switched-off RAM reads as bytes of
    // 0xFF); null when the mapper has them read another way.
    const uint8_t* peekramspan(int32_t bank, uint16_t address, uint32_t& count) const;
    virtual int32_t rambankmask();
    virtual void mapram();
    virtual void maprom();
    virtual void setrombank(int32_t bank);
    virtual void setrambank(int32_t bank);

    // Hands the ROM image over at its loaded size (the buffer may have been
    // padded), for re-creating the cartridge from the image in memory.
    std::vector<uint8_t> takeimage();
    // The ROM image at its loaded size, where it lies.
    std::span<const uint8_t> romimage() const;

    void setsramenable(bool on);
    void setdirectram(bool on);
    void notehighestrambank(int32_t bank);
    int32_t sramsavesize();
    // A size of battery file this cartridge writes or has written (with
    // or without the clock block, a 128 KiB RAM saved in part).
    bool batterysizeknown(int64_t size);
    void loadsram(const uint8_t* bytes, int32_t count);

    int32_t highestrambank = 0;
    int32_t rombank = 0;
    int32_t rambank = 0;
    uint32_t rombankreg = 0;
    int32_t romsize = 0;
    int32_t ramsize = 0;
    int32_t rombankmask = 0;
    int32_t romalloc = 0;
    int32_t ramalloc = 0;
    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;
    bool allocated = false;
    bool battery = false;
    // The battery file could not be read: saving would overwrite it.
    bool batteryunread = false;
    bool sraminited = false;
    bool sramenable = false;
    bool allowbank0 = false;
    bool mbc1mode = false;
    bool forcesramdisable = false;
    bool directrom = false;
    bool directram = false;

protected:
    // readfilehead for the cartridge's own files; a file that exists but
    // cannot be read marks the battery unread and throws naming it.
    std::optional<std::vector<uint8_t>> readbatteryfile(const std::string& path, size_t maxbytes);
    void keepunknownbattery(const std::string& path);

    // A RAM enable write: 0x0A in the low nibble enables.
    void ramenablewrite(uint8_t value) { setsramenable((value & 0x0F) == 0x0A); }
    // The register set MBC3 and HuC1 share: RAM enable at 0x0000-0x1FFF, a
    // 7-bit ROM bank at 0x2000-0x3FFF, a 4-bit RAM bank at 0x4000-0x5FFF.
    void writembc3registers(uint16_t address, uint8_t value);
    bool holdsrombank(int32_t bank);
    bool holdsrambank(int32_t bank);
    // Points pages first..first+count-1 at start, start + 4 KiB, ..., or
    // clears their pointers when start is null.
    void setpages(int first, int count, uint8_t* start);

private:
    void allocatebuffers();
    void randomiseram(int32_t from = 0);  // bytes from `from` on
};
