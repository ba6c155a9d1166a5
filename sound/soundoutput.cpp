#include "sound/soundoutput.h"

#include <cmath>

void Tsoundoutput::setclock(double) {}

double Tsoundoutput::getclock() { return 0; }

bool Tsoundoutput::pacesoutput() { return false; }

int32_t Tsoundoutput::getpagesize() { return pagesize; }

void Tsoundoutput::writepage(const uint8_t*) {}
void Tsoundoutput::writepart(const uint8_t*, int32_t) {}

// The format of a running output is fixed; a change waits for the next init.
void Tsoundoutput::setpagesize(int32_t samples)
{
    if (!active)
        pagesize = samples;
}

void Tsoundoutput::setpagecount(int32_t n)
{
    if (!active)
        pagecount = n;
}

// Shutting down first means a failed output never holds a file or device.
void Tsoundoutput::fail(const std::string& message)
{
    shutdown();
    throw tsounderror(message);
}

bool Tsoundoutput::init()
{
    if (active)
        shutdown();
    if (intrate != 0 && samplerate == 0)
        samplerate = intrate;
    else
        intrate = static_cast<int32_t>(std::lround(samplerate));
    active = true;
    return true;
}

void Tsoundoutput::shutdown() { active = false; }

const char* Tsoundoutput::classname() const { return "Tsoundoutput"; }

std::string Tsoundoutput::outputnames() const { return classname(); }
