#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cart/cartmbcbase.h"
#include "core/page.h"
#include "base/settings.h"

// A ROM image with a header a console accepts: the standard logo, both
// checksums right, and every byte of bank b past the header holding b's
// low byte (byte 1 holding its high byte), so a read tells which bank is
// mapped.
struct timagespec {
    uint8_t type = 0x00;
    int32_t romsize = 32768;
    uint8_t ramcode = 0x00;
};
std::vector<uint8_t> makeimage(const timagespec& spec);
// Recomputes the checksums after a test changed bytes (the header checksum
// only when `header` is set).
void fixchecksums(std::vector<uint8_t>& image, bool header = true);
// The size code for a ROM of `bytes` (a power of two from 32 KiB).
uint8_t romcodefor(int32_t bytes);

// Settings restored after each test; tests set what they rely on.
class tcarttest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the cartridge for the image through the loader and resets it
    // with our page table.
    tcartmbcbase& insertimage(std::vector<uint8_t> image);
    tcartmbcbase& insert(const timagespec& spec) { return insertimage(makeimage(spec)); }

    // What the CPU sees, through the page table as the machine reads it.
    uint8_t read(uint16_t address) { return readpage(pages, address); }
    void write(uint16_t address, uint8_t value);
    // The bank a ROM read at address shows, from the markers.
    int32_t rombankat(uint16_t address);

    // A fresh folder for files, removed afterwards.
    std::filesystem::path tempdir();

    tpage pages[pagecount] = {};
    std::unique_ptr<tcart> cart;
    std::string warnings;

private:
    settingsblock savedactive;
    std::filesystem::path dir;
};
