// Generation benchmark: runs every generator with the system's clock and
// prints, per type, the median wall time, the median processor time of the
// process and the median number of clock readings of one generation.
// A generation waits for the clock between draws; it should sleep, not spin:
// processor time well under a fifth of wall time, wall time close to the
// number of distinct readings in milliseconds.
//
//   bench_generation [generations per type, default 30]

#include "problems/generators.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Counts the readings that the generator takes from the system's clock.
class CountingClock final : public problems::Clock {
public:
    std::int64_t millisecondsOfDay() override
    {
        const std::int64_t reading = clock_.millisecondsOfDay();
        ++draws;
        if (reading != last_)
            ++readings;
        last_ = reading;
        return reading;
    }
    void waitForNextMillisecond(std::int64_t now) override { clock_.waitForNextMillisecond(now); }

    void restart()
    {
        draws = readings = 0;
        last_ = -1;
    }

    int draws = 0;    // readings taken, one per draw
    int readings = 0; // distinct readings among them

private:
    problems::SystemClock clock_;
    std::int64_t last_ = -1;
};

double processorMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int generations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf("%d generations per type, medians per generation\n\n", generations);
    std::printf("type handler      draws readings  wall ms   cpu ms  cpu/wall\n");
    CountingClock clock;
    problems::Tables tables;
    double worstShare = 0;
    for (int type = 0; type < problems::typeCount; ++type) {
        std::vector<double> wall, cpu, draws, readings;
        for (int g = 0; g < generations; ++g) {
            clock.restart();
            const double cpuStart = processorMilliseconds();
            const auto wallStart = std::chrono::steady_clock::now();
            problems::generate(type, tables, clock);
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - wallStart;
            cpu.push_back(processorMilliseconds() - cpuStart);
            wall.push_back(elapsed.count());
            draws.push_back(clock.draws);
            readings.push_back(clock.readings);
        }
        const double w = median(wall), c = median(cpu);
        worstShare = std::max(worstShare, c / w);
        std::printf("%4d %-12s %6.0f %8.0f %8.1f %8.2f %8.3f\n", type, problems::generator(type).handler,
                    median(draws), median(readings), w, c, c / w);
    }
    std::printf("\nlargest cpu/wall: %.3f (goal: at most 0.200)\n", worstShare);
    return worstShare <= 0.2 ? 0 : 1;
}
