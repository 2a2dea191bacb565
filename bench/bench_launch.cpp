// Starts a program that reports "expose_ns <n>" (see firstexpose.h) a number
// of times and prints, per run, the time to its first exposed window and its
// peak resident memory (ru_maxrss of the finished process), then the medians:
//
//   bench_launch <runs> <program> [arguments...]
//   ...
//   median_ms <time> median_maxrss_kb <memory>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_launch <runs> <program> [arguments...]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<double> times, memories;
    for (int r = 0; r < runs; ++r) {
        int out[2];
        if (pipe(out) != 0)
            return 2;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);

        const std::string start = std::to_string(monotonicNanoseconds());
        setenv("HM_BENCH_T0", start.c_str(), 1);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
            std::perror(argv[2]);
            return 2;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);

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
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
            std::fprintf(stderr, "bench_launch: run %d failed (status %d): %s\n", r + 1, status, output.c_str());
            return 1;
        }
        const double ms = std::atoll(output.c_str() + at + 10) / 1e6;
        times.push_back(ms);
        memories.push_back(double(usage.ru_maxrss));
        std::printf("run %2d  %8.1f ms  %8ld kB\n", r + 1, ms, usage.ru_maxrss);
    }
    std::printf("median_ms %.1f median_maxrss_kb %.0f\n", median(times), median(memories));
    return 0;
}
