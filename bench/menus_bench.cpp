// The data paths a user waits on: building the catalogue from a full directory,
// loading a full menu, and launching an entry whose process lies at the end of
// a large store.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_drive.h"
#include "bench_files.h"
#include "dos/drives.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "shell/all_state.h"
#include "shell/launch_batch.h"
#include "state/shared_state.h"

namespace
{

// The names run backwards, so the first file written is the last by name: n = 1 gives the number
// maxMenus, and n = maxMenus gives MENU001.
void ScanCatalogueOf126Menus(benchmark::State& state)
{
    BenchDrive drive;
    for (int n = 1; n <= maxMenus; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "MENU%03d", maxMenus + 1 - n);
        WriteFile(drive.directory + "/" + name + ".MNU", MenuRecord(name, 0));
    }
    for (auto _ : state) {
        ScanMenuCatalogue();
        benchmark::DoNotOptimize(shared.menuCount);
    }
    if (shared.menuCount != maxMenus)
        state.SkipWithError("the catalogue did not hold every menu");
}
BENCHMARK(ScanCatalogueOf126Menus);

void LoadMenuOf200Entries(benchmark::State& state)
{
    BenchDrive drive;
    std::string bytes = MenuRecord("A full menu", 0);
    // No store is written on this drive; the offsets 40, 80, 120 and so on only give each entry a
    // different value to load.
    for (int n = 1; n <= maxEntries; ++n)
        bytes += MenuRecord("Entry number " + std::to_string(n), n * 40);
    WriteFile(drive.directory + "/FULL.MNU", bytes);
    // No catalogue scan runs here, so the count is set by hand to match the one file.
    shared.menuCount = 1;
    for (auto _ : state) {
        LoadMenu(Text("FULL"));
        benchmark::DoNotOptimize(shared.entryCount);
    }
    if (shared.entryCount != maxEntries)
        state.SkipWithError("the menu did not load whole");
}
BENCHMARK(LoadMenuOf200Entries);

// Launching an entry whose process was the last one appended to a 1 MB store.
void LaunchFromA1MegabyteStore(benchmark::State& state)
{
    BenchDrive drive;
    // Each line ends in \x01. The literal is split after it because a following C or E would be
    // read as further hex digits of the escape.
    const std::string process = std::string("C:\x01"
                                            "CD \\TOOLS\\EDITORS\x01") +
                                "EDIT.EXE /W README.TXT NOTES.TXT\x01"
                                " DIR /W\x01\x02\x01";
    std::string store;
    while (store.size() < 1024 * 1024)
        store += process;
    // Taken before the last append, so it is the offset where that copy begins: 16384 copies of 64
    // bytes put it at 1048576.
    const std::int32_t lastProcess = static_cast<std::int32_t>(store.size());
    store += process;
    WriteFile(drive.directory + "/QBK72.DAT", store);
    WriteFile(drive.directory + "/MAIN.MNU", MenuRecord("Main", 0) + MenuRecord("Editor", lastProcess));
    // Scan and load stay outside the loop, so the timing covers the batch writing alone.
    ScanMenuCatalogue();
    LoadMenu(CurrentMenuName());
    for (auto _ : state) {
        // Set again on every pass, so each starts from the same value whatever the call before
        // left.
        shared.autoReload = true;
        WriteLaunchBatch();
    }
}
BENCHMARK(LaunchFromA1MegabyteStore);

}   // namespace

BENCHMARK_MAIN();
