#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Raised by an output that cannot start; the text is shown to the user
// after "sound output: ".
class tsounderror : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sink for interleaved PCM handed over in fixed-size pages. An output
// either takes pages whenever they are pushed (files) or paces the producer
// by calling `pagecallback` once for every page its device has consumed.
// Configuration order: the format fields, setpagecount, setpagesize,
// pagecallback, init; then writepage per page; shutdown.
class Tsoundoutput {
public:
    Tsoundoutput() = default;
    Tsoundoutput(const Tsoundoutput&) = delete;
    Tsoundoutput& operator=(const Tsoundoutput&) = delete;
    virtual ~Tsoundoutput() = default;

    virtual void setclock(double seconds);
    virtual double getclock();
    virtual bool pacesoutput();
    virtual int32_t getpagesize();
    virtual void writepage(const uint8_t* buffer);
    // The first `frames` frames of a page, when the sound stops part-way
    // through one. A device lets them go; a file keeps them.
    virtual void writepart(const uint8_t* buffer, int32_t frames);
    virtual void setpagesize(int32_t samples);
    virtual void setpagecount(int32_t n);
    [[noreturn]] virtual void fail(const std::string& message);
    virtual bool init();
    virtual void shutdown();
    // The class name, for the system information text.
    virtual const char* classname() const;
    // The outputs the sound really goes to, for the same text: the class
    // name, or a group's members.
    virtual std::string outputnames() const;

    // Bytes in one page of the current format.
    int32_t pagebytes() const { return pagesize * channels * bytespersample; }

    bool active = false;
    int32_t pagesize = 1024;  // frames per page
    int32_t pagecount = 2;    // pages in the device queue
    double samplerate = 44100.0;
    int32_t intrate = 0;  // the rate written to headers and device formats
    int32_t bytespersample = 1;  // 1: unsigned 8-bit, 2: signed 16-bit LE
    int32_t channels = 1;        // stereo frames are left, then right
    std::function<void()> pagecallback;
};
