#include "problems/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace problems {

namespace {

constexpr std::int64_t millisecondsPerDay = 86'400'000;

std::int64_t localMillisecondsOfDay(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const std::int64_t sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::int64_t shifted = sinceEpoch + std::int64_t{local.tm_gmtoff} * 1000;
    return ((shifted % millisecondsPerDay) + millisecondsPerDay) % millisecondsPerDay;
}

} // namespace

std::int64_t SystemClock::millisecondsOfDay()
{
    return localMillisecondsOfDay(std::chrono::system_clock::now());
}

void SystemClock::waitForNextMillisecond(std::int64_t now)
{
    using namespace std::chrono;
    for (;;) {
        const auto current = system_clock::now();
        if (localMillisecondsOfDay(current) != now)
            return;
        // The reading changes at the next whole millisecond of the system
        // clock (time zone offsets are whole seconds). A relative sleep, so
        // that the clock being set back cannot stretch it; a sleep that wakes
        // early simply goes round again.
        std::this_thread::sleep_for(floor<milliseconds>(current) + milliseconds{1} - current);
    }
}

} // namespace problems
