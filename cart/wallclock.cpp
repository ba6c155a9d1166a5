#include "cart/wallclock.h"

#include <chrono>
#include <ctime>

namespace {

std::function<int64_t()>& source()
{
    static std::function<int64_t()> fn;
    return fn;
}

constexpr double unixepochdays = 25569.0;  // 1970-01-01 in days since 1899-12-30

}  // namespace

int64_t wallclockseconds()
{
    if (source())
        return source()();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void setwallclocksource(std::function<int64_t()> source_)
{
    source() = std::move(source_);
}

double localdays(int64_t utcseconds)
{
    std::time_t t = static_cast<std::time_t>(utcseconds);
    std::tm local{};
    long offset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    return unixepochdays + double(utcseconds + offset) / 86400.0;
}
