#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "core/gb.h"
#include "debugger/debuggercore.h"
#include "link/gblinkbase.h"
#include "sound/gbsound.h"
#include "video/gbdraw.h"
#include "video/sgb.h"

// A cartridge for a test: a valid header, `code` at 0x0150 (entered by
// JP 0x0150), and bytes placed at ROM offsets of any bank.
struct tcheatrom {
    std::vector<uint8_t> code;
    uint8_t type = 0x00;  // 0x01 MBC1, 0x03 MBC1+RAM+battery, 0x1B MBC5+RAM+battery
    int32_t romsize = 32768;
    uint8_t ramcode = 0x00;  // 0x02 8 KiB, 0x03 32 KiB
    uint8_t cgb = 0x00;      // 0x80: a GBC program
    std::vector<std::pair<int32_t, uint8_t>> bytes;
};
std::vector<uint8_t> makeimage(const tcheatrom& rom);

// A machine with the do-nothing renderer, sound, SGB, cable and debugger,
// on the hardware the program asks for.
class tcheatmachine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void start(const tcheatrom& rom);
    void runframes(int n);

    std::unique_ptr<tgb> gb;
    tgbdraw draw;
    tgbsound sound;
    tsgb sgb;
    tgblinkbase link;
    tdebuggercore core;
    tdebugger debugger;

private:
    settingsblock savedactive;
};
