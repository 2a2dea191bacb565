#pragma once
// The time of day that seeds the random generator, to the millisecond.
// Injectable, so that tests can drive a generation with a clock of their own.

#include <cstdint>

namespace problems {

class Clock {
public:
    virtual ~Clock() = default;
    // The current time of day in milliseconds, 0 .. 86'399'999.
    virtual std::int64_t millisecondsOfDay() = 0;
    // Returns once millisecondsOfDay() no longer gives `now` (the reading
    // the caller last got). Returns at once when it has already moved on.
    virtual void waitForNextMillisecond(std::int64_t now) = 0;
};

// The system's clock in local time. Waiting sleeps until the next millisecond
// boundary; it never spins.
class SystemClock final : public Clock {
public:
    std::int64_t millisecondsOfDay() override;
    void waitForNextMillisecond(std::int64_t now) override;
};

} // namespace problems
