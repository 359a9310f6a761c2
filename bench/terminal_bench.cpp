// Whole-process figures of the terminal host, with console_check in a pseudo-
// terminal waiting for keys: the processor share it takes while idle (goal: under
// 1 % of a core) and the time from a key written into the terminal to the changed
// screen coming out of it (goal: a median under 5 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_files.h"

namespace
{

using Clock = std::chrono::steady_clock;

struct Program
{
    int master = -1;
    pid_t pid = -1;
};

Program StartConsoleCheck()
{
    Program program;
    winsize size = {};
    size.ws_col = 80;
    size.ws_row = 25;
    program.pid = forkpty(&program.master, nullptr, nullptr, &size);
    if (program.pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("COLORTERM", "truecolor", 1);
        const std::string path = std::string(QBK_BUILD_DIR) + "/console_check";
        execl(path.c_str(), path.c_str(), "keys", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    return program;
}

// Reads what arrives within timeoutMs; how many bytes.
std::size_t Drain(const Program& program, int timeoutMs)
{
    std::size_t total = 0;
    pollfd entry = {program.master, POLLIN, 0};
    while (poll(&entry, 1, timeoutMs) > 0) {
        char buffer[8192];
        const ssize_t count = read(program.master, buffer, sizeof buffer);
        if (count <= 0)
            break;
        total += static_cast<std::size_t>(count);
        timeoutMs = 0;
    }
    return total;
}

// Reads until nothing has come for quietMs.
void Settle(const Program& program, int quietMs)
{
    while (Drain(program, quietMs) > 0) {
    }
}

void Stop(Program& program)
{
    kill(program.pid, SIGTERM);
    Drain(program, 100);
    waitpid(program.pid, nullptr, 0);
    close(program.master);
}

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return -1;
    char text[1024] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = 0;
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    const char* at = std::strrchr(text, ')');
    if (at == nullptr)
        return -1;
    long utime = 0, stime = 0;
    if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

void IdleProcessorShare(benchmark::State& state)
{
    Program program = StartConsoleCheck();
    Drain(program, 1000);   // the first picture, and time to settle
    double share = 0;
    for (auto _ : state) {
        const long before = CpuTicks(program.pid);
        const auto start = Clock::now();
        // Keep reading, as a terminal does, for ten seconds.
        const auto end = start + std::chrono::seconds(IsSmokeRun() ? 1 : 10);
        while (Clock::now() < end)
            Drain(program, 200);
        const long after = CpuTicks(program.pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        share = 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    }
    state.counters["cpu_percent_of_a_core"] = share;
    Stop(program);
}
BENCHMARK(IdleProcessorShare)->Iterations(1)->Unit(benchmark::kSecond);

void KeyToScreenLatency(benchmark::State& state)
{
    Program program = StartConsoleCheck();
    Settle(program, 300);
    std::vector<double> latencies;
    for (auto _ : state) {
        const int keys = IsSmokeRun() ? 30 : 300;
        for (int key = 0; key < keys; ++key) {
            // Between keys the program has gone back to resting, as between a person's keys.
            Settle(program, 30);
            const char typed = static_cast<char>('a' + key % 26);
            const auto start = Clock::now();
            if (write(program.master, &typed, 1) != 1)
                break;
            pollfd entry = {program.master, POLLIN, 0};
            if (poll(&entry, 1, 1000) <= 0)
                break;
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    Stop(program);
    if (latencies.empty()) {
        state.SkipWithError("console_check did not answer");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    state.counters["max_ms"] = latencies.back();
    state.counters["keys"] = static_cast<double>(latencies.size());
}
BENCHMARK(KeyToScreenLatency)->Iterations(1)->Unit(benchmark::kSecond);

}   // namespace

BENCHMARK_MAIN();
