// The debugger console of rux-headless, driven by a script.
#include <gtest/gtest.h>
#include <sys/mount.h>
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
        "> break Main.loop\nbreakpoint 1 at 0155\n",
        "> continue\nstopped: breakpoint\nROM0:0155 3C               INC  A                        ;1\n",
        "> regs\nAF=11B0 BC=0013 DE=00D8 HL=014D SP=FFFE PC=0155 Z-HC\n",
        "> step\nstopped: tracing\nROM0:0156 18 FA            JR   Store                    ;3\n",
        "> watch w C000 if A=$12\nwatch 2 w C000 if A=$0012\n",
        "> list\n1 break 0155 (Main.loop)\n2 watch w C000 if A=$0012\n",
        "> continue\nstopped: access\nROM0:0152 EA 00 C0         LD   (C000),A                 ;4\n",
        "> print (C000)\n$11\n",  // the write has not happened yet
        "> print A\n$12\n",
        "> delete 1\n> delete 1\nerror: no breakpoint 1\n",
        "> bogus\nerror: unknown command bogus\n",
        "> break 1234 if A=10\nerror: invalid condition A=10: write $10 (hexadecimal) or #10 (decimal), not 10\n",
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

// The profiler's ranges: straight runs of code with how often they ran,
// named by their labels.
TEST_F(DebugConsole, ProfileShow)
{
    int status = -1;
    std::string output = run("profile on\ncontinue\nprofile show\n", status);
    const std::string expected = "> profile show\n5 addresses seen in 3 ranges\n"
                                 "  00:0100  1x\n  00:0150  1x\n  00:0152-0156  ";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
    EXPECT_NE(output.find("x  Store\n"), std::string::npos) << output;
    EXPECT_EQ(status, 0) << output;
}

// rgbasm's syntax in the commands, and the disassembly in either style.
TEST_F(DebugConsole, RgbdsSyntax)
{
    int status = -1;
    std::string output = run(
        "syntax\n"
        "asm C100 ldh a,[$44]; ld [hl+], a; cp $08; ld hl,Store+#8\n"
        "disasm C100 4\n"
        "syntax rgbds\n"
        "disasm C100 4\n"
        "print $7FFFFFFFFFFFFFFF+1\n"
        "print 0:Store\n"
        "print (1+2)*3\n"
        "print MainLop\n"
        "break Store if B=8\n"
        "mem 0:Store+1 2\n"
        "asm 0:C100 jp Main.loop\n"
        "syntax bogus\n"
        "quit\n",
        status);
    const char* expected[] = {
        "> syntax\nsyntax classic\n",
        "C100: F0 44 22 FE 08 21 5A 01\n",
        "WRA0:C100 F0 44            LD   A,(FF00+44) ;LY",
        "WRA0:C102 22               LDI  (HL),A ",
        "WRA0:C103 FE 08            CP   A,08 ",
        "WRA0:C105 21 5A 01         LD   HL,015A ",
        "> syntax rgbds\nsyntax rgbds\n",
        "WRA0:C100 F0 44            LDH  A,[$44]  ;LY",
        "WRA0:C102 22               LD   [HL+],A ",
        "WRA0:C103 FE 08            CP   A,$08 ",
        "WRA0:C105 21 5A 01         LD   HL,$015A ",
        "> print $7FFFFFFFFFFFFFFF+1\n$8000000000000000\n",
        "> print 0:Store\n$152\n",
        "> print (1+2)*3\n$9\n",  // rgbds style: parentheses group
        "> print MainLop\nerror: unknown label: MainLop\n",
        "> break Store if B=8\nerror: invalid condition B=8: write $8 (hexadecimal) or #8 (decimal), not 8\n",
        "> mem 0:Store+1 2\nROM0:0153  00 C0 ",
        "> asm 0:C100 jp Main.loop\nC100: C3 55 01\n",
        "> syntax bogus\nerror: syntax takes rgbds or classic, not \"bogus\"\n",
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

// Counts reach at most the address space: larger ones are refused rather
// than run for minutes or cut to 32 bits.
TEST_F(DebugConsole, CountsAreBounded)
{
    int status = -1;
    std::string output = run("copy 0 100000000\ncopy 0 FFFFFFF\nerase C000 FFFFFFFF\ninsert C000 FFFFFFF\n"
                             "dump " + (dir / "d.bin").string() + " C000 10001\ncopy 0 4\nquit\n",
                             status);
    for (const char* count : {"100000000", "FFFFFFF", "FFFFFFFF", "10001"})
        EXPECT_NE(output.find(std::string("error: count out of range: ") + count), std::string::npos)
            << count << " in:\n" << output;
    EXPECT_NE(output.find("> copy 0 4\n"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir / "d.bin"));
    EXPECT_EQ(status, 0) << output;
}

// saverom, dump and saveasm replace a file whole or not at all; a write
// that failed makes the run's status 4.
TEST_F(DebugConsole, FileWritesAreWholeOrNothing)
{
    int status = -1;
    std::string output = run("dump " + (dir / "d.bin").string() + " C000 10\nsaveasm " + (dir / "l.txt").string() +
                                 " 150 4\nquit\n",
                             status);
    EXPECT_EQ(fs::file_size(dir / "d.bin"), 16u);
    EXPECT_NE(std::ifstream(dir / "l.txt").peek(), EOF);
    EXPECT_EQ(status, 0) << output;

    std::string missing = (dir / "nofolder" / "x.gb").string();
    output = run("saverom " + missing + "\nquit\n", status);
    EXPECT_NE(output.find("error: cannot write " + missing + ": no such file or directory"), std::string::npos)
        << output;
    EXPECT_EQ(status, 4) << output;
}

TEST_F(DebugConsole, FullDiskLeavesTheOldRom)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    fs::create_directories(dir / "small");
    if (::mount("rux", (dir / "small").c_str(), "tmpfs", 0, "size=40k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string target = (dir / "small" / "patched.gb").string();
    writefile("small/patched.gb", std::string(20000, 'o'));
    int status = -1;
    std::string output = run("poke 150 00\nsaverom " + target + "\nquit\n", status);
    std::string kept;
    {
        std::ifstream in(target, std::ios::binary);
        kept.assign(std::istreambuf_iterator<char>(in), {});
    }
    ::umount((dir / "small").c_str());
    EXPECT_EQ(kept, std::string(20000, 'o'));
    EXPECT_NE(output.find("no space left on device"), std::string::npos) << output;
    EXPECT_EQ(status, 4) << output;
}

}  // namespace
