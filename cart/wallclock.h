#pragma once
#include <cstdint>
#include <functional>

// Real time for the cartridge clock, which catches up with the time that
// passed between two runs. Tests replace the source to fake the passage of
// time; an empty function restores the system clock.
int64_t wallclockseconds();  // whole seconds since 1970-01-01 00:00 UTC
void setwallclocksource(std::function<int64_t()> source);

// The local date and time at `utcseconds`, in days since 1899-12-30 00:00
// with the time of day as fraction (the form of the legacy ".rtc" file).
double localdays(int64_t utcseconds);
