// Compaction of a full directory: 126 menus of 200 entries whose processes have
// five lines each (about 1.5 MB of store), against simply copying the same
// files in the same run (over the copies of the run before, as a copy command
// does, and into new files). The figure to watch is compact_per_copy (goal:
// under 5). The compaction flushes what it wrote, so that it survives a power
// cut; the plain copy does not.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "console/screen.h"
#include "dos/drives.h"
#include "editing/compaction.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "menus/disk_view.h"
#include "menus/menu_file.h"
#include "shell/all_state.h"
#include "state/shared_state.h"

namespace
{

// The plain copy: every file read and written again, as a copy command does.
void CopyFiles(const std::string& from, const std::string& to)
{
    char buffer[65536];
    for (const auto& item : std::filesystem::directory_iterator(from)) {
        if (!item.is_regular_file())
            continue;
        const int source = open(item.path().c_str(), O_RDONLY);
        const int target =
            open((to + "/" + item.path().filename().string()).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        for (ssize_t got; (got = read(source, buffer, sizeof buffer)) > 0;)
            if (write(target, buffer, static_cast<std::size_t>(got)) != got)
                std::abort();
        close(source);
        close(target);
    }
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void CompactionOf126MenusOf200Entries(benchmark::State& state)
{
    char pattern[] = "/tmp/qbk-bench-XXXXXX";
    char copyPattern[] = "/tmp/qbk-bench-copy-XXXXXX";
    if (mkdtemp(pattern) == nullptr || mkdtemp(copyPattern) == nullptr)
        std::abort();
    const std::string directory = pattern;
    const std::string copies = copyPattern;
    ScriptedBackend host;
    InstallBackend(host);
    ResetAllState();
    MapDrive('C', directory.c_str());
    StartConsoleLayer();

    // The first entry's process was replaced once: its old copy lies dead at
    // the front, so the walk moves every process and rewrites every menu.
    const std::string process("C:\x01"
                              "CD \\TOOLS\\EDIT\x01"
                              "EDIT.EXE README.TXT NOTES.TXT\x01"
                              " DIR /W\x01"
                              "\x04\x01\x02\x01");
    std::string store = process;
    std::vector<std::string> menus;
    for (int menu = 1; menu <= maxMenus; ++menu) {
        std::string bytes = MenuRecord("Menu " + std::to_string(menu), 0);
        for (int entry = 1; entry <= maxEntries; ++entry) {
            bytes += MenuRecord("Entry number " + std::to_string(entry), static_cast<std::int32_t>(store.size()));
            store += process;
        }
        menus.push_back(bytes);
    }
    const auto writeFixture = [&] {
        for (int menu = 1; menu <= maxMenus; ++menu) {
            char name[16];
            std::snprintf(name, sizeof name, "MENU%03d", menu);
            WriteFile(directory + "/" + name + ".MNU", menus[static_cast<std::size_t>(menu - 1)]);
        }
        WriteFile(directory + "/QBK72.DAT", store);
        // Each measured part starts on a clean disk, not flushing the fixture's writes.
        sync();
    };

    double copySeconds = 0;
    double freshCopySeconds = 0;
    double compactSeconds = 0;
    const std::string freshCopies = copies + "-new";
    for (auto _ : state) {
        writeFixture();
        // The fixture is written from outside, as by another program: each pass
        // is a fresh shell's first compaction of it, not a change over a reading
        // the pass before left behind.
        ForgetDiskView();
        const auto copyStart = std::chrono::steady_clock::now();
        CopyFiles(directory, copies);
        const double copyTime = Seconds(copyStart);
        sync();
        // The same copy into files that are not there yet: no old blocks to let go.
        std::filesystem::remove_all(freshCopies);
        std::filesystem::create_directory(freshCopies);
        sync();
        const auto freshStart = std::chrono::steady_clock::now();
        CopyFiles(directory, freshCopies);
        freshCopySeconds += Seconds(freshStart);
        sync();
        const auto compactStart = std::chrono::steady_clock::now();
        CompactProcessStore();
        const double compactTime = Seconds(compactStart);
        copySeconds += copyTime;
        compactSeconds += compactTime;
        state.SetIterationTime(copyTime + compactTime);
    }
    if (std::filesystem::file_size(directory + "/QBK72.DAT") != store.size() - process.size())
        state.SkipWithError("the compacted store is not the live processes");
    const double iterations = static_cast<double>(state.iterations());
    state.counters["store_bytes"] = static_cast<double>(store.size());
    state.counters["copy_ms"] = copySeconds * 1000 / iterations;
    state.counters["compact_ms"] = compactSeconds * 1000 / iterations;
    state.counters["compact_per_copy"] = compactSeconds / copySeconds;
    state.counters["new_copy_ms"] = freshCopySeconds * 1000 / iterations;
    state.counters["compact_per_new_copy"] = compactSeconds / freshCopySeconds;

    ResetAllState();
    std::filesystem::remove_all(directory);
    std::filesystem::remove_all(copies);
    std::filesystem::remove_all(freshCopies);
}
BENCHMARK(CompactionOf126MenusOf200Entries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}   // namespace

BENCHMARK_MAIN();
