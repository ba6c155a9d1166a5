// The fuzz harnesses' entry functions. Each takes any bytes and returns 0;
// a fault it finds ends the program (a sanitizer report or std::abort). The
// libFuzzer programs (built with -DRUX_FUZZ=ON under clang) call one each,
// and the replay test runs every file of tests/fuzz/corpus/NAME through
// NAME's entry with any compiler, so that a finding once fixed stays fixed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

int fuzzsavestate(const uint8_t* data, size_t size);
int fuzzromloader(const uint8_t* data, size_t size);
int fuzzbattery(const uint8_t* data, size_t size);
int fuzzsymbols(const uint8_t* data, size_t size);
int fuzzcheats(const uint8_t* data, size_t size);
int fuzzsettings(const uint8_t* data, size_t size);
int fuzzconsole(const uint8_t* data, size_t size);
int fuzzlink(const uint8_t* data, size_t size);

// A folder of this process's own for harnesses that go through files,
// made on first use and removed at exit.
const std::string& fuzzfolder();
// Writes the bytes to a file of fuzzfolder() and returns its path.
std::string fuzzfile(const std::string& name, const uint8_t* data, size_t size);
// A 64 KiB MBC5 image with RAM and battery running a small counting loop
// (type, RAM and ROM size may be changed by the harness).
std::vector<uint8_t> fuzzrom(uint8_t type = 0x1B, uint8_t ramcode = 0x03, uint8_t romcode = 0x01);
// What the machine-running harnesses run of a frame, in clock units (4096
// machine cycles, some 35 lines): enough for the cartridge's code to bank,
// write its RAM and meet breakpoints, at a quarter of a frame's cost.
constexpr int32_t fuzzrununits = 8192;

#ifdef RUX_LIBFUZZER
#define RUX_FUZZ_ENTRY(entry) \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return entry(data, size); }
#else
#define RUX_FUZZ_ENTRY(entry)
#endif
