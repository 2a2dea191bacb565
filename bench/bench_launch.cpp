// Starts programs that report "expose_ns <n> maxrss_kb <m>" (see
// firstexpose.h), taking turns, a number of times each, and prints per run the
// time to the first exposed window, the peak resident memory up to that
// moment, and the peak resident memory of the whole process (ru_maxrss of the
// finished process); then, per program, the medians:
//
//   bench_launch <runs> <program>...
//   ...
//   <program> median_ms <time> median_shown_kb <memory> median_maxrss_kb <memory>
//
// The programs take turns run by run, so a change in the machine's load
// falls on all of them alike.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

long long monotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Samples {
    std::vector<double> times, shown, memories;
};

// One run of `program`; false when it failed.
bool launch(char* program, Samples& samples)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    const std::string start = std::to_string(monotonicNanoseconds());
    setenv("HM_BENCH_T0", start.c_str(), 1);
    pid_t pid = 0;
    char* argv[] = {program, nullptr};
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "bench_launch: cannot start %s: %s\n", program, std::strerror(spawned));
        return false;
    }

    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::size_t at = output.find("expose_ns ");
    const std::size_t kb = output.find("maxrss_kb ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos || kb == std::string::npos) {
        std::fprintf(stderr, "bench_launch: %s failed (status %d): %s\n", program, status, output.c_str());
        return false;
    }
    samples.times.push_back(std::atoll(output.c_str() + at + 10) / 1e6);
    samples.shown.push_back(std::atof(output.c_str() + kb + 10));
    samples.memories.push_back(double(usage.ru_maxrss));
    std::printf("%-40s %8.1f ms  %8.0f kB shown  %8ld kB\n", program, samples.times.back(),
                samples.shown.back(), usage.ru_maxrss);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_launch <runs> <program>...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<Samples> samples(std::size_t(argc - 2));
    for (int r = 0; r < runs; ++r)
        for (int p = 2; p < argc; ++p)
            if (!launch(argv[p], samples[std::size_t(p - 2)]))
                return 1;
    for (int p = 2; p < argc; ++p) {
        const Samples& s = samples[std::size_t(p - 2)];
        std::printf("%s median_ms %.1f median_shown_kb %.0f median_maxrss_kb %.0f\n", argv[p], median(s.times),
                    median(s.shown), median(s.memories));
    }
    return 0;
}
