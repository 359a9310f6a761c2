// What the user of the process editor waits on: a directory of programs listed,
// sorted and drawn, the scan for drives, and the first look at a big host
// directory, such as the host's programs under the default drives.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/screen.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "menus/dir_listing.h"
#include "process/file_browser.h"
#include "shell/all_state.h"
#include "state/shared_state.h"

namespace
{

// A clean machine with the screen layer up and a fresh temporary directory as
// drive D:, browsed from its root; removed with it.
struct BenchBrowser
{
    ScriptedBackend host;
    std::string directory;

    BenchBrowser()
    {
        char pattern[] = "/tmp/qbk-browser-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        directory = pattern;
        InstallBackend(host);
        ResetAllState();
        StartConsoleLayer();
        MapDrive('C', directory.c_str());
        MapDrive('D', directory.c_str());
        browser.browseDir = Text("D:\\");
        browser.browseDrive = Text("D:");
    }
    ~BenchBrowser()
    {
        ResetAllState();
        std::filesystem::remove_all(directory);
    }

    void Touch(const std::string& name) const { std::ofstream(directory + "/" + name) << "x"; }
};

void ListAndDraw500Programs(benchmark::State& state)
{
    BenchBrowser bench;
    for (int n = 0; n < 500; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "P%04d.%s", n, n % 5 == 0 ? "COM" : n % 7 == 0 ? "BAT" : "EXE");
        bench.Touch(name);
    }
    for (auto _ : state) {
        ListDirectory();
        DrawListing();
    }
    if (browser.listCount != 500)
        state.SkipWithError("the listing did not hold every program");
}
BENCHMARK(ListAndDraw500Programs)->Unit(benchmark::kMillisecond);

// The sort on its own, on 500 names handed over in reverse order: the whole
// range as the subdirectories are sorted, and a later stage by attribute.
void Sort500NamesInReverseOrder(benchmark::State& state)
{
    BenchBrowser bench;
    const int first = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 1; n <= 500; ++n) {
            DirRecord& record = shared.dirListing.records[first + n - 1];
            record = DirRecord{};
            char name[16];
            std::snprintf(name, sizeof name, "P%04d.EXE", 1000 - n);
            SetDirName(record, Text(name));
            SetDirAttribute(record, n % 2 == 0 ? attrArchive : attrArchive | attrReadOnly);
        }
        state.ResumeTiming();
        SortDirListing(first, first + 499);
    }
}
BENCHMARK(Sort500NamesInReverseOrder)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The drive dialog's scan of A: to Z: with the default three drives mapped,
// from F4 to the dialog closed by Escape.
void ScanDrives(benchmark::State& state)
{
    BenchBrowser bench;
    MapDrive('E', bench.directory.c_str());
    ChangeDirectory(Text("D:\\"));
    for (auto _ : state) {
        bench.host.Keys("{Escape}");
        SelectDrive();
    }
}
BENCHMARK(ScanDrives)->Unit(benchmark::kMillisecond);

// A host directory of 30,000 files whose long names share a prefix, so that
// every one of them needs an alias; listed as the browser first shows it, with
// only programs (first range 0) and with every file (1). The names have no
// extension (second range 0), as programs do, or one, as documents do (1).
void ListHostDirectoryOf30000LongNames(benchmark::State& state)
{
    BenchBrowser bench;
    for (int n = 0; n < 30000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name,
                      state.range(1) != 0 ? "a_photo_with_a_long_shared_name_%05d.jpeg"
                                          : "a_program_with_a_long_shared_name_%05d",
                      n);
        bench.Touch(name);
        if (n % 3 == 0)
            chmod((bench.directory + "/" + name).c_str(), 0755);
    }
    // The menus beside them keep the aliases of a hundred of them, as processes
    // that name those programs would have left; every listing reads the table.
    std::string table;
    for (int n = 0; n < 30000; n += 300) {
        char name[64];
        std::snprintf(name, sizeof name,
                      state.range(1) != 0 ? "a_photo_with_a_long_shared_name_%05d.jpeg"
                                          : "a_program_with_a_long_shared_name_%05d",
                      n);
        char alias[16];
        std::snprintf(alias, sizeof alias, "KEPT%03d", n / 300);
        table += bench.directory + '\0' + name + '\0' + alias + '\0';
    }
    std::ofstream(bench.directory + "/" + aliasTableName) << table;
    UseAliasTableHere();
    shared.allFiles = state.range(0) != 0;
    for (auto _ : state) {
        ListDirectory();
        DrawListing();
    }
    // Documents are listed only with every file; then the listing is full.
    const bool full = shared.allFiles || state.range(1) == 0;
    if (browser.listCount != (full ? maxDirRecords : 0))
        state.SkipWithError("the listing does not hold what the directory has");
}
BENCHMARK(ListHostDirectoryOf30000LongNames)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
