// Shells taking turns on one menu directory: 1 and 8 shells, each a process
// of its own, each making changes as fast as it can on its own menu of a
// directory of nine: every other change a title, the others a new entry with
// its process followed by the compaction of the store, as F5 makes them. The
// figures to watch are changes_per_second and lock_wait_p99_ms, the time a
// change waits for the directory's lock at the 99th percentile. Every change
// flushes what it wrote, on the disk of the temporary directory. Between two
// changes a shell rests a millisecond.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "editing/compaction.h"
#include "editing/editing_panel.h"
#include "editing/menu_change.h"
#include "editing/title_editing.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "shell/all_state.h"
#include "state/shared_state.h"

namespace
{

constexpr int menusInDirectory = 9;
constexpr int entriesPerMenu = 20;
constexpr int changesPerShell = 40;

std::string MenuName(int k)
{
    return "M" + std::to_string(k);
}

void WriteDirectory(const std::string& directory)
{
    const std::string process("C:\x01"
                              "CD \\TOOLS\x01"
                              "EDIT.EXE README.TXT\x01"
                              "\x02\x01");
    std::string store;
    for (int k = 1; k <= menusInDirectory; ++k) {
        std::string bytes = MenuRecord("Menu " + std::to_string(k), 0);
        for (int entry = 1; entry <= entriesPerMenu; ++entry) {
            bytes += MenuRecord("Entry " + std::to_string(100 + entry), static_cast<std::int32_t>(store.size()));
            store += process;
        }
        WriteFile(directory + "/" + MenuName(k) + ".MNU", bytes);
    }
    WriteFile(directory + "/QBK72.DAT", store);
}

// One shell's changes; the microseconds each waited for the lock go to
// results, one number a line.
[[noreturn]] void RunShellChanges(int k, const std::string& directory, const std::string& results)
{
    ScriptedBackend* host = new ScriptedBackend();
    InstallBackend(*host);
    ResetAllState();
    MapDrive('C', directory.c_str());
    DosSetDrive(2);
    StartConsoleLayer();
    // A wait long enough for its box looks at the keys: a script that never
    // runs out.
    host->Pause(1000000000).Keys("x");
    ScanMenuCatalogue();
    SelectMenuByName(Text(MenuName(k).c_str()));
    std::vector<long long> waits;
    for (int i = 0; i < changesPerShell; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!OpenMenuChange())
            std::abort();
        waits.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        ReadMenusAgainIfChanged();
        if (i % 2 == 0) {
            shared.menuTitle = Text(("Title " + std::to_string(i)).c_str());
            SaveMenu(CurrentMenuName());
        } else if (shared.entryCount < maxEntries) {
            ByteFile store;
            AssignFile(store, Text(processStoreName));
            ResetFile(store);
            const std::int32_t offset = ByteCount(store);
            SeekByte(store, offset);
            WriteStoreLine(store, Text(defaultProcessLine));
            WriteStoreLine(store, Text::Of(processEndByte));
            CloseFile(store);
            shared.entryCount += 1;
            SetDescription(shared.entries[shared.entryCount], Text(("Added " + std::to_string(i)).c_str()));
            SetProcessOffset(shared.entries[shared.entryCount], offset);
            SortAndSaveMenu();
            CompactProcessStore();
            SelectMenuByName(Text(MenuName(k).c_str()));
        }
        CloseMenuChange();
        // No user saves again the instant a save is over; a shell that did
        // would take the lock back before the woken waiters could run.
        usleep(1000);
    }
    std::ofstream out(results);
    for (const long long wait : waits)
        out << wait << '\n';
    out.close();
    _exit(0);
}

void ShellsOnOneDirectory(benchmark::State& state)
{
    const int shells = static_cast<int>(state.range(0));
    std::vector<long long> waits;
    double seconds = 0;
    for (auto _ : state) {
        char pattern[] = "/tmp/qbk-bench-shells-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        const std::string directory = pattern;
        const std::string results = directory + "-waits";
        std::filesystem::create_directory(results);
        WriteDirectory(directory);
        sync();
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> children;
        for (int k = 1; k <= shells; ++k) {
            const pid_t pid = fork();
            if (pid == 0)
                RunShellChanges(k, directory, results + "/" + std::to_string(k));
            children.push_back(pid);
        }
        bool failed = false;
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += took;
        state.SetIterationTime(took);
        if (failed)
            state.SkipWithError("a shell stopped");
        for (int k = 1; k <= shells; ++k) {
            std::ifstream in(results + "/" + std::to_string(k));
            for (long long wait = 0; in >> wait;)
                waits.push_back(wait);
        }
        std::filesystem::remove_all(directory);
        std::filesystem::remove_all(results);
    }
    std::sort(waits.begin(), waits.end());
    const double changes = static_cast<double>(state.iterations()) * shells * changesPerShell;
    state.counters["changes_per_second"] = changes / seconds;
    if (!waits.empty()) {
        state.counters["lock_wait_p50_ms"] = static_cast<double>(waits[waits.size() / 2]) / 1000;
        state.counters["lock_wait_p99_ms"] = static_cast<double>(waits[(waits.size() * 99) / 100]) / 1000;
    }
}
BENCHMARK(ShellsOnOneDirectory)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}   // namespace

BENCHMARK_MAIN();
