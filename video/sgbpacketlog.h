#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The SGB commands a program has sent, oldest first, as the packet viewer
// shows them. Only the newest `capacity` commands are kept, so a program
// that sends a palette every frame cannot grow it without end.
class tsgbpacketlog {
public:
    struct tcommand {
        int count = 0;          // packets, 1-7
        uint8_t data[112] = {};  // 16 bytes per packet
    };

    static constexpr size_t capacity = 4096;

    void add(const uint8_t* packets, int count);
    void clear() { commands.clear(); }
    const std::deque<tcommand>& entries() const { return commands; }
    // Commands added since the start, dropped ones included: a viewer keeps
    // the count it has shown and takes the newer ones.
    uint64_t total() const { return added; }

    // The viewer's lines for one command: the first names it ("1 00 PAL01"),
    // each shows one packet's 16 bytes.
    static std::vector<std::string> lines(const tcommand& command);
    // "PAL01" ... "OBJ_TRN" for codes 0-24, "unknown" otherwise.
    static const char* commandname(int code);

private:
    std::deque<tcommand> commands;
    uint64_t added = 0;
};
