#include "sound/soundoutputgroup.h"

tsoundoutputgroup::~tsoundoutputgroup() { shutdown(); }

void tsoundoutputgroup::addmember(std::unique_ptr<Tsoundoutput> output)
{
    if (!pacer && output->pacesoutput())
        pacer = output.get();
    members.push_back(std::move(output));
}

void tsoundoutputgroup::setclock(double seconds)
{
    if (pacer)
        pacer->setclock(seconds);
}

double tsoundoutputgroup::getclock() { return pacer ? pacer->getclock() : 0; }

bool tsoundoutputgroup::pacesoutput() { return pacer != nullptr; }

int32_t tsoundoutputgroup::getpagesize() { return pacer ? pacer->getpagesize() : pagesize; }

// Members are served last added first, in every operation.
void tsoundoutputgroup::writepage(const uint8_t* buffer)
{
    if (!active)
        return;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        (*it)->writepage(buffer);
}

void tsoundoutputgroup::writepart(const uint8_t* buffer, int32_t frames)
{
    if (!active)
        return;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        (*it)->writepart(buffer, frames);
}

bool tsoundoutputgroup::init()
{
    Tsoundoutput::init();
    if (members.empty())
        fail("no items in group");
    if (pacer)
        pacer->pagecallback = pagecallback;
    try {
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            initmember(**it);
    } catch (...) {
        // Members started before the failing one must not keep their
        // device or file.
        shutdown();
        throw;
    }
    return true;
}

void tsoundoutputgroup::initmember(Tsoundoutput& member)
{
    member.samplerate = samplerate;
    member.bytespersample = bytespersample;
    member.channels = channels;
    member.setpagesize(pagesize);
    member.setpagecount(pagecount);
    member.init();
}

void tsoundoutputgroup::shutdown()
{
    if (!active)
        return;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        (*it)->shutdown();
    Tsoundoutput::shutdown();
}

const char* tsoundoutputgroup::classname() const { return "tsoundoutputgroup"; }

std::string tsoundoutputgroup::outputnames() const
{
    std::string names;
    for (const auto& member : members)
        names += (names.empty() ? "" : ", ") + member->outputnames();
    return names;
}
