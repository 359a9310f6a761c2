// Shells taking turns on one menu directory: 1 and 8 shells, each a process
// of its own, each making changes as fast as it can on its own menu of a
// directory of nine: every other change a title, the others a new entry with
// its process followed by the compaction of the store, as F5 makes them. The
// figures to watch are changes_per_second and lock_wait_p99_ms, the time a
// change waits for the directory's lock at the 99th percentile. Every change
// flushes what it wrote, on the disk of the temporary directory. Between two
// changes a shell rests a millisecond. Then a reader beside a writer stopped
// with its record on the disk (a stalled client on a share): reading_p99_ms is
// a whole confirmed reading of the catalogue, a menu and an entry's process,
// read through the stopped writer's record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
#include "dos/shared_reading.h"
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

// The writer: takes the lock, stages a new first menu and a new store, writes
// its record and stops itself, as if at its first rename.
[[noreturn]] void RunStoppedWriter(const std::string& directory)
{
    const int lock = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    flock(lock, LOCK_EX);
    const std::string staging = directory + "/.qbk-change";
    std::filesystem::create_directory(staging);
    std::string menu = MenuRecord("Menu 1 decided", 0);
    std::string store;
    for (int entry = 1; entry <= entriesPerMenu; ++entry) {
        menu += MenuRecord("Decided " + std::to_string(100 + entry), static_cast<std::int32_t>(store.size()));
        store += "C:\x01 decided\x01\x02\x01";
    }
    WriteFile(staging + "/S1", menu);
    WriteFile(staging + "/S2", store);
    const std::string record = std::string("P/S1/M1.MNU") + '\0' + "P/S2/QBK72.DAT" + '\0' + "END" + '\0';
    WriteFile(staging + "/COMMIT", record);
    sync();
    raise(SIGSTOP);
    _exit(0);
}

// One reading as a launch or the panel takes it: the catalogue, a menu and
// the process of its first entry, confirmed, and read again until it holds.
void ReadOneState()
{
    do {
        StartReading();
        ScanMenuCatalogue();
        LoadMenu(Text("M1"));
        ProcessLines lines;
        WalkProcess(Text(processStoreName), ProcessOffset(shared.entries[1]), lines, StoreEnd::endsWalk);
    } while (!ReadingHeld());
}

void ReadingWhileAWriterIsStopped(benchmark::State& state)
{
    const bool stopped = state.range(0) != 0;
    char pattern[] = "/tmp/qbk-bench-reader-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    const std::string directory = pattern;
    WriteDirectory(directory);
    pid_t writer = 0;
    if (stopped) {
        std::fflush(stdout);
        writer = fork();
        if (writer == 0)
            RunStoppedWriter(directory);
        int status = 0;
        waitpid(writer, &status, WUNTRACED);
    }
    ScriptedBackend host;
    InstallBackend(host);
    ResetAllState();
    MapDrive('C', directory.c_str());
    DosSetDrive(2);
    std::vector<long long> readings;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ReadOneState();
        readings.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    }
    if (stopped && !(shared.menuTitle == Text("Menu 1 decided")))
        state.SkipWithError("the reading did not read through the stopped writer's record");
    if (writer > 0) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    UnmapAllDrives();
    std::filesystem::remove_all(directory);
    std::sort(readings.begin(), readings.end());
    if (!readings.empty()) {
        state.counters["reading_p50_ms"] = static_cast<double>(readings[readings.size() / 2]) / 1000;
        state.counters["reading_p99_ms"] = static_cast<double>(readings[(readings.size() * 99) / 100]) / 1000;
    }
}
BENCHMARK(ReadingWhileAWriterIsStopped)
    ->ArgName("writer_stopped")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(IsSmokeRun() ? 5 : 500);

}   // namespace

BENCHMARK_MAIN();
