/*
 * Builds the ROM images that the cartridge tests feed to the loader, and runs the tcarttest
 * fixture around them. makeimage marks every byte with its bank and writes a header with the
 * standard logo, a title, and the type, size and RAM codes; fixchecksums then makes both checksums
 * match. SetUp saves activesettings and puts test defaults in place. TearDown drops the cartridge
 * first, then restores the settings, the wall clock source and the tilt, and removes any folder
 * tempdir made on demand.
 */
#include "cartfixture.h"

#include <unistd.h>

#include <algorithm>

#include "cart/cartmbc7.h"
#include "cart/romload.h"
#include "cart/wallclock.h"

namespace {

const uint8_t standardlogo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83,
    0x00, 0x0C, 0x00, 0x0D, 0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E,
    0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99, 0xBB, 0xBB, 0x67, 0x63,
    0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

}  // namespace

uint8_t romcodefor(int32_t bytes)
{
    uint8_t code = 0;
    // Finds the smallest code whose size, 32768 << code, reaches bytes: 1 << 20 gives 5, and
    // anything up to 32 KiB gives 0.
    while ((32768 << code) < bytes)
        code++;
    return code;
}

void fixchecksums(std::vector<uint8_t>& image, bool header)
{
    if (header) {
        uint8_t sum = 0;
        // The header checksum covers 0x134 to 0x14C, stepping sum = sum - byte - 1 in eight bits.
        for (size_t i = 0x134; i <= 0x14C; i++)
            sum = uint8_t(sum - image[i] - 1);
        image[0x14D] = sum;
    }
    // This sum must come after the header checksum, because byte 0x14D is part of it. Only the two
    // global checksum bytes are skipped, and the result is stored high byte first.
    uint16_t sum = 0;
    for (size_t i = 0; i < image.size(); i++)
        if (i != 0x14E && i != 0x14F)
            sum = uint16_t(sum + image[i]);
    image[0x14E] = uint8_t(sum >> 8);
    image[0x14F] = uint8_t(sum);
}

std::vector<uint8_t> makeimage(const timagespec& spec)
{
    std::vector<uint8_t> image(size_t(spec.romsize));
    // Byte i holds the low byte of its bank number, i / 0x4000, so every byte of bank 0x134 starts
    // as 0x34.
    for (size_t i = 0; i < image.size(); i++)
        image[i] = uint8_t(i / 0x4000);
    // Byte 1 of each bank then gets the high byte; rombankat reads it together with byte 2.
    for (size_t bank = 0; bank * 0x4000 < image.size(); bank++)
        image[bank * 0x4000 + 1] = uint8_t(bank >> 8);
    // Only bank 0 loses its markers here, in the header area cleared before the fields are
    // written.
    for (size_t i = 0x100; i < 0x150; i++)
        image[i] = 0;
    std::copy(std::begin(standardlogo), std::end(standardlogo), image.begin() + 0x104);
    const char title[] = "RUXTEST";
    std::copy(title, title + 7, image.begin() + 0x134);
    image[0x147] = spec.type;
    image[0x148] = romcodefor(spec.romsize);
    image[0x149] = spec.ramcode;
    fixchecksums(image);
    return image;
}

void tcarttest::SetUp()
{
    savedactive = activesettings;
    setdefaults(activesettings);
    activesettings.EmulateSramD = true;
    activesettings.PDCartMode = false;
    activesettings.SaveRamDir.clear();
}

void tcarttest::TearDown()
{
    cart.reset();
    activesettings = savedactive;
    setwallclocksource(nullptr);
    mbc7settilt(255, 255);
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

tcartmbcbase& tcarttest::insertimage(std::vector<uint8_t> image)
{
    // The loader's messages land in warnings, which go into the exception if the cartridge has no
    // banked mapper.
    cart = cartfromimage(std::move(image), warnings);
    auto* banked = dynamic_cast<tcartmbcbase*>(cart.get());
    if (!banked)
        throw std::runtime_error("no banked cartridge: " + warnings);
    // The page table must be attached before reset, so that reset maps the windows into the
    // fixture's table.
    cart->pages = pages;
    cart->reset();
    return *banked;
}

void tcarttest::write(uint16_t address, uint8_t value)
{
    if (address < 0x8000)
        cart->writerom(address, value);
    else
        cart->writeram(address, value);
}

int32_t tcarttest::rombankat(uint16_t address)
{
    // Masking finds the 16 KiB window start. For bank 0x134, byte 2 reads 0x34 and byte 1 reads
    // 0x01, which combine back to 0x134.
    uint16_t base = address & 0xC000;
    return read(uint16_t(base + 2)) | read(uint16_t(base + 1)) << 8;
}

std::filesystem::path tcarttest::tempdir()
{
    if (dir.empty()) {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised names
        // The process id keeps parallel test processes apart, and any leftovers from an earlier
        // run of the same test are removed first.
        dir = std::filesystem::temp_directory_path() /
              ("rux-cart-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    return dir;
}
