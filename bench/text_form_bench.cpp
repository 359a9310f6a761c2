// The menus as text at their largest: 126 menus of 200 entries whose processes
// have five lines each, exported to TOML (about 4 MB), and that text imported
// into an empty directory, which writes every menu and the store and ends with
// the compaction. Goal: each under 100 ms, and the check of the text against
// the directory no slower than the import.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_drive.h"
#include "bench_files.h"
#include "console/screen.h"
#include "dos/drives.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "shell/all_state.h"
#include "textform/menu_export.h"
#include "textform/menu_import.h"

namespace
{

// Holds the menu directory that the benchmarks below fill, read back and clear, reaching it
// through the base's directory member.
struct Drive : BenchDrive
{
    Drive() { StartConsoleLayer(); }

    // Each menu file is a head record with offset 0 followed by its entry records, and the
    // processes of all menus share one store.
    void WriteFullDirectory() const
    {
        // The literal is split after each \x01 because a hex escape takes every hex digit that
        // follows: "\x01CD" in one piece would be read as a single escape.
        const std::string process("C:\x01"
                                  "CD \\TOOLS\\EDIT\x01"
                                  "EDIT.EXE README.TXT NOTES.TXT\x01"
                                  " DIR /W\x01"
                                  " ECHO done\x01"
                                  "\x04\x01\x02\x01");
        std::string store;
        for (int menu = 1; menu <= maxMenus; ++menu) {
            std::string bytes = MenuRecord("Menu " + std::to_string(menu), 0);
            for (int entry = 1; entry <= maxEntries; ++entry) {
                // The offset is the store's size before the process is appended, so it points at
                // that process's first byte. With 71 bytes per process the first three entries get
                // 0, 71 and 142, and numbering runs on into the next menu.
                bytes += MenuRecord("Entry number " + std::to_string(entry), static_cast<std::int32_t>(store.size()));
                store += process;
            }
            char name[16];
            std::snprintf(name, sizeof name, "MENU%03d", menu);
            WriteFile(directory + "/" + name + ".MNU", bytes);
        }
        // Written once after all the menus, since the offsets count across all of them.
        WriteFile(directory + "/QBK72.DAT", store);
    }

    // Removes what the directory holds but keeps the directory, into which the next import writes.
    void Empty() const
    {
        for (const auto& file : std::filesystem::directory_iterator(directory))
            std::filesystem::remove_all(file.path());
    }
};

void ExportOf126MenusOf200Entries(benchmark::State& state)
{
    Drive drive;
    drive.WriteFullDirectory();
    std::string text;
    for (auto _ : state) {
        // AppendMenusText adds to the end, so without this the text would grow with each iteration
        // and text_bytes would be too large.
        text.clear();
        AppendMenusText(text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(ExportOf126MenusOf200Entries)->Unit(benchmark::kMillisecond)->Iterations(10);

void ImportOf126MenusOf200Entries(benchmark::State& state)
{
    Drive drive;
    drive.WriteFullDirectory();
    std::string text;
    // The text has to be taken while the directory is still full, because the loop empties it
    // before each import.
    AppendMenusText(text);
    std::size_t menusRead = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drive.Empty();
        // Flushes the writes and removals still pending, so that their cost does not fall into the
        // timed part.
        sync();
        state.ResumeTiming();
        std::vector<ImportedMenu> menus;
        std::vector<std::string> faults;
        // Reading comes first and the || stops at its failure, so a refused text writes nothing.
        if (!ReadMenusText(text, "menus.toml", menus, faults) || !WriteImportedMenus(menus, "menus.toml", faults)) {
            state.SkipWithError("the text was refused");
            return;
        }
        menusRead = menus.size();
    }
    // The directory now holds only what the last import made, so an equal second export shows that
    // the round trip lost nothing the text can express.
    std::string again;
    AppendMenusText(again);
    if (again != text)
        state.SkipWithError("the imported menus export otherwise");
    state.counters["menus"] = static_cast<double>(menusRead);
}
BENCHMARK(ImportOf126MenusOf200Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reading and checking alone, the part of the import that writes nothing.
void ReadingOf126MenusOf200Entries(benchmark::State& state)
{
    Drive drive;
    drive.WriteFullDirectory();
    std::string text;
    AppendMenusText(text);
    // Nothing is written here, so the directory needs no emptying between iterations.
    for (auto _ : state) {
        std::vector<ImportedMenu> menus;
        std::vector<std::string> faults;
        if (!ReadMenusText(text, "menus.toml", menus, faults))
            state.SkipWithError("the text was refused");
    }
}
BENCHMARK(ReadingOf126MenusOf200Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

// qbk --check of that text against the directory that holds it: the reading,
// then every menu of the directory read and compared. Goal: no slower than
// the import.
void CheckOf126MenusOf200Entries(benchmark::State& state)
{
    Drive drive;
    drive.WriteFullDirectory();
    std::string text;
    AppendMenusText(text);
    ImportCount count;
    for (auto _ : state) {
        std::vector<ImportedMenu> menus;
        std::vector<std::string> faults;
        std::vector<std::string> damages;
        if (!ReadMenusText(text, "menus.toml", menus, faults) ||
            !CountImport(menus, "menus.toml", false, count, faults, damages)) {
            state.SkipWithError("the text was refused");
            return;
        }
    }
    if (!count.ChangesNothing())
        state.SkipWithError("the directory's own text counts as a change");
    state.counters["menus"] = static_cast<double>(count.named);
}
BENCHMARK(CheckOf126MenusOf200Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

}   // namespace

BENCHMARK_MAIN();
