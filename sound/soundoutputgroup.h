#pragma once
#include <memory>
#include <vector>

#include "sound/soundoutput.h"

// Fans every page out to several outputs, e.g. a device and a WAV file.
// The first pacing member added paces the whole group; clearing `pacer`
// makes the producer push pages instead, so a recording stays complete
// while the device plays at emulation pace.
class tsoundoutputgroup : public Tsoundoutput {
public:
    ~tsoundoutputgroup() override;

    void setclock(double seconds) override;
    double getclock() override;
    bool pacesoutput() override;
    int32_t getpagesize() override;
    void writepage(const uint8_t* buffer) override;
    void writepart(const uint8_t* buffer, int32_t frames) override;
    bool init() override;
    void shutdown() override;
    const char* classname() const override;
    // The members' names in the order they were added, ", " between.
    std::string outputnames() const override;

    void addmember(std::unique_ptr<Tsoundoutput> output);

    std::vector<std::unique_ptr<Tsoundoutput>> members;
    Tsoundoutput* pacer = nullptr;

private:
    void initmember(Tsoundoutput& member);
};
