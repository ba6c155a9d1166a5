// The debugger console of rux-headless, driven by a script.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gbfixture.h"

namespace fs = std::filesystem;

namespace {

class DebugConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("rux-console-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // 0150 LD A,11 ; 0152 LD (C000),A ; 0155 INC A ; 0156 JR 0152
        writerom({0x3E, 0x11, 0xEA, 0x00, 0xC0, 0x3C, 0x18, 0xFA});
        writefile("demo.sym", "; symbols\n00:0152 Store\n00:0155 Main.loop\nnot a symbol line\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void writerom(const tcode& code)
    {
        std::vector<uint8_t> image = makeimage(romof(code));
        std::ofstream(dir / "demo.gb", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                                 static_cast<std::streamsize>(image.size()));
    }

    void writefile(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // Runs the console with `script`, standard input empty.
    std::string run(const std::string& script, int& status)
    {
        writefile("script.txt", script);
        std::string command = std::string(RUX_HEADLESS) + " --frames 3 --debug-script " + (dir / "script.txt").string() +
                              " " + (dir / "demo.gb").string() + " </dev/null 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 512> buffer{};
        while (size_t got = fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), got);
        int raw = pclose(pipe);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return output;
    }

    fs::path dir;
};

TEST_F(DebugConsole, Script)
{
    int status = -1;
    std::string output = run(
        "break Main.loop\n"
        "continue\n"
        "regs\n"
        "step\n"
        "watch w C000 if A=$12\n"
        "list\n"
        "continue\n"
        "print (C000)\n"
        "print A\n"
        "delete 1\n"
        "delete 1\n"
        "bogus\n"
        "break 1234 if A=10\n"
        "set A=42\n"
        "set PC=Main.loop\n"
        "regs\n"
        "disasm Store 2\n"
        "delete 2\n"
        "asm C100 ld a,3e;jp Store\n"
        "mem C100 4\n"
        "until C100\n"
        "finish\n",
        status);
    const char* expected[] = {
        "warning: ",  // the damaged symbol line, once
        "> break Main.loop\nbreakpoint 1 at 0155 Main.loop\n",
        "> continue\nstopped: breakpoint\nbreakpoint 1 at 0155 Main.loop\nROM0:0155 3C               INC  A                        ;1\n",
        "> regs\nAF=11B0 BC=0013 DE=00D8 HL=014D SP=FFFE PC=0155 Z-HC\nROM=01 SRAM=00 WRAM=1 VRAM=0 IME=0\n",
        "> step\nstopped: tracing\nROM0:0156 18 FA            JR   Store                    ;3\n",
        "> watch w C000 if A=$12\nwatch 2 w C000 if A=$0012\n",
        "> list\n1 break 0155 Main.loop\n2 watch w C000 if A=$0012\n",
        "> continue\nstopped: access\nwatch 2: write C000 11 -> 12\nROM0:0152 EA 00 C0         LD   (C000),A                 ;4\n",
        "> print (C000)\n$11\n",  // the write has not happened yet
        "> print A\n$12\n",
        "> delete 1\n> delete 1\nerror: no breakpoint 1\n",
        "> bogus\nerror: unknown command bogus (help lists them)\n",
        "> break 1234 if A=10\nerror: invalid condition: A=10\n",
        "> regs\nAF=4210 BC=0013 DE=00D8 HL=014D SP=FFFE PC=0155 ---C\n",
        "> disasm Store 2\nStore:\nROM0:0152 EA 00 C0         LD   (C000),A                 ;4\n"
        "Main.loop:\nROM0:0155 3C               INC  A                        ;1\n",
        "> asm C100 ld a,3e;jp Store\nC100: 3E 3E C3 52 01\n",
        "> mem C100 4\nWRA0:C100  3E 3E C3 52",
        // The program never goes there: the run ends, and then nothing runs.
        "> until C100\nrun ended\n> finish\nerror: the run has ended\n",
    };
    for (const char* part : expected)
        EXPECT_NE(output.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << output;
    EXPECT_EQ(status, 0) << output;
}

// finish while stopped on a CALL inside a routine returns from the routine,
// not from the routine it calls.
TEST_F(DebugConsole, FinishFromACall)
{
    // 0150 CALL 0160 ; 0153 JR 0150 ; 0160 CALL 0170 ; 0163 RET ; 0170 RET
    writerom(tcode{0xCD, 0x60, 0x01, 0x18, 0xFB} + op::nops(11) + tcode{0xCD, 0x70, 0x01, 0xC9} + op::nops(12) +
             tcode{0xC9});
    int status = -1;
    std::string output = run("break 0160\ncontinue\ndelete 1\nfinish\nquit\n", status);
    EXPECT_NE(output.find("> finish\nstopped: step out\nROM0:0153 "), std::string::npos) << output;
    EXPECT_EQ(status, 0) << output;
}

}  // namespace
