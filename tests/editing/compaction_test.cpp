// Compaction of the process store: what the walk keeps and renumbers, the
// progress box, the cases that touch nothing, and the rewrite being whole or
// not at all wherever it stops.
#include "editing/compaction.h"

#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "editing/editing_panel.h"
#include "editing/editing_state.h"
#include "editing/tagged_entries.h"
#include "machine/machine.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

struct MenuOffsets
{
    std::string name;
    std::vector<std::int32_t> offsets;
};

class CompactionTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        StartConsoleLayer();
    }

    std::vector<std::int32_t> Offsets(const std::string& menu) const
    {
        const std::string bytes = HostFile(menu + ".MNU");
        std::vector<std::int32_t> offsets;
        for (std::size_t at = 50; at + 50 <= bytes.size(); at += 50) {
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | static_cast<std::uint8_t>(bytes[at + 46 + static_cast<std::size_t>(i)]);
            offsets.push_back(static_cast<std::int32_t>(value));
        }
        return offsets;
    }

    // The directory emptied, then a menu for each, its entries pointing at the offsets.
    void WriteOnlyTheseMenus(const std::vector<MenuOffsets>& menus) const
    {
        RestoreDirectory(directory, {});
        for (const MenuOffsets& menu : menus) {
            std::vector<MenuEntryBytes> entries;
            for (const std::int32_t offset : menu.offsets)
                entries.push_back({menu.name + " entry", offset});
            WriteMenu(menu.name, menu.name + " title", entries);
        }
    }
};

struct WalkCase
{
    const char* what;
    std::string store;
    std::vector<MenuOffsets> before;
    std::string newStore;
    std::vector<MenuOffsets> after;
};

TEST_F(CompactionTest, TheNewStoreHoldsOneCopyPerEntryInCatalogueOrder)
{
    const std::string a("A\x01\x02\x01", 4);
    const std::string b("B\x01\x02\x01", 4);
    const std::string marked("CC\x01\x04\x01\x02\x01", 7);
    const std::string old("OLD\x01\x02\x01", 6);
    const WalkCase cases[] = {
        {"two of three processes are referenced", a + b + marked, {{"MAIN", {0, 8}}}, a + marked, {{"MAIN", {0, 4}}}},
        {"a superseded copy is dropped, menus walked by name",
         old + b + a,
         {{"MAIN", {6}}, {"GAMES", {10}}},
         a + b,
         {{"GAMES", {0}}, {"MAIN", {4}}}},
        {"entries sharing an offset get a copy each",
         a + b,
         {{"MAIN", {4}}, {"GAMES", {4, 4}}},
         b + b + b,
         {{"GAMES", {0, 4}}, {"MAIN", {8}}}},
        {"a menu without entries stays as it is",
         b + a,
         {{"EMPTY", {}}, {"MAIN", {4, 0}}},
         a + b,
         {{"EMPTY", {}}, {"MAIN", {0, 4}}}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOnlyTheseMenus(c.before);
        const std::string emptyMenu = HostFile("EMPTY.MNU");
        WriteHostFile(directory + "/QBK72.DAT", c.store);

        CompactProcessStore();

        EXPECT_EQ(HostFile("QBK72.DAT"), c.newStore);
        for (const MenuOffsets& menu : c.after)
            EXPECT_EQ(Offsets(menu.name), menu.offsets) << menu.name;
        EXPECT_EQ(HostFile("EMPTY.MNU"), emptyMenu);
        EXPECT_FALSE(HostFileExists("TEMP.DAT"));
        EXPECT_EQ(SnapshotDirectory(directory).size(), c.after.size() + 1) << "the menus and the store, no more";
        EXPECT_FALSE(HasChangeLeftovers(directory));
        // The walk leaves the last menu of the catalogue loaded.
        EXPECT_EQ(shared.menuTitle, Text(c.after.back().name + " title"));
    }
}

TEST_F(CompactionTest, TheBoxShowsTheMenuAndTheShareOfTheOldStoreRead)
{
    struct Case
    {
        const char* what;
        std::string store;
        std::vector<std::int32_t> offsets;   // of the one menu ZED, after an empty menu A
        const char* progress;
    };
    const Case cases[] = {
        {"the walk ends on the last byte",
         std::string("X\x01\x02\x01"
                     "CD\\\x01\x02\x01",
                     10),
         {0, 4},
         "100.00% Complete"},
        {"it ends where the last process read ends",
         std::string("X\x01\x02\x01"
                     "CD\\\x01\x02\x01",
                     10),
         {0},
         " 40.00% Complete"},
        {"with nothing read Done is 1, not 0", std::string(8, 'x'), {}, " 12.50% Complete"},
        {"an empty store is complete", std::string(), {}, "100.00% Complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreDirectory(directory, {});
        WriteMenu("A", "A", {});
        std::vector<MenuEntryBytes> entries;
        for (const std::int32_t offset : c.offsets)
            entries.push_back({"entry", offset});
        WriteMenu("ZED", "Zed", entries);
        WriteHostFile(directory + "/QBK72.DAT", c.store);

        CompactProcessStore();

        const ScreenPicture screen = VideoPicture();
        EXPECT_EQ(screen.Text(11, 20, 59), "\xBA  Please Wait, Compressing Data...    \xBA");
        EXPECT_EQ(screen.Text(13, 22, 41), "  MENU:  ZED        ");
        EXPECT_EQ(screen.Text(13, 42, 57), c.progress);
        EXPECT_EQ(screen.Attr(42, 13), 0x4F);
        EXPECT_EQ(screen.Text(10, 20, 20), "\xC9");
    }
}

TEST_F(CompactionTest, WithoutMenusOrWithoutAStoreNoFileIsTouched)
{
    const std::string store("A\x01\x02\x01"
                            "B\x01\x02\x01",
                            8);
    WriteHostFile(directory + "/QBK72.DAT", store);
    CompactProcessStore();
    EXPECT_EQ(SnapshotDirectory(directory), (DirectorySnapshot{{"QBK72.DAT", store}}));

    RestoreDirectory(directory, {});
    WriteMenu("MAIN", "Main", {{"One", 4}});
    const DirectorySnapshot menusOnly = SnapshotDirectory(directory);
    CompactProcessStore();
    EXPECT_EQ(SnapshotDirectory(directory), menusOnly);
    EXPECT_FALSE(HasChangeLeftovers(directory));
}

// A damaged menu stops the program in the middle of the walk: the menus
// already saved and the new store must not reach the disk.
// An offset that names no whole process (past the store's end, negative, or
// into a process the store ends in) is a damaged menu, not a reason to stop
// every save: that entry gets the empty process, as the panel shows it, and
// the walk goes on with the rest.
TEST_F(CompactionTest, ADamagedOffsetGetsTheEmptyProcessAndTheWalkGoesOn)
{
    const std::string a("A\x01\x02\x01", 4);
    const std::string b("B\x01\x02\x01", 4);
    const std::string empty("\x02\x01", 2);
    const std::string unended("CUT\x01"
                              "OFF",
                              7);
    const WalkCase cases[] = {
        {"just past the end",
         a + b,
         {{"FIRST", {4, 0}}, {"SECOND", {8}}},
         b + a + empty,
         {{"FIRST", {0, 4}}, {"SECOND", {8}}}},
        {"far past the end",
         a + b,
         {{"FIRST", {1000000, 4}}, {"SECOND", {0}}},
         empty + b + a,
         {{"FIRST", {0, 2}}, {"SECOND", {6}}}},
        {"negative", a, {{"FIRST", {-5, 0}}}, empty + a, {{"FIRST", {0, 2}}}},
        {"into a process the store ends in",
         a + unended,
         {{"FIRST", {4, 0, 5}}},
         empty + a + empty,
         {{"FIRST", {0, 2, 6}}}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteOnlyTheseMenus(c.before);
        WriteHostFile(directory + "/QBK72.DAT", c.store);

        const ProgramRun run = Run([] { CompactProcessStore(); });

        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(HostFile("QBK72.DAT"), c.newStore);
        for (const MenuOffsets& menu : c.after)
            EXPECT_EQ(Offsets(menu.name), menu.offsets) << menu.name;
        EXPECT_FALSE(HostFileExists("TEMP.DAT"));
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

TEST_F(CompactionTest, ACompactionIsWholeOrNotAtAllWhereverItStops)
{
    StoreBytes store;
    const std::int32_t dead = store.Add({"DEAD"});
    const std::int32_t games = store.Add({"C:", "CD \\GAMES", "RUN.EXE "}, false);
    const std::int32_t shared = store.Add({"CD\\"});
    ASSERT_GT(games, dead);
    WriteStore(store);
    WriteMenu("MAIN", "Main", {{"Games", games}, {"Shell", shared}});
    WriteMenu("GAMES", "Games", {{"Shell too", shared}});
    WriteMenu("EMPTY", "Empty", {});
    WriteHostFile(directory + "/TEMP.DAT", "left by an old crash");

    const FaultSweep sweep = SweepFileFaults(
        host, directory, [] {}, [] { CompactProcessStore(); });

    EXPECT_EQ(sweep.after.count("TEMP.DAT"), 0u);
    EXPECT_EQ(sweep.after.at("QBK72.DAT").size(), store.bytes.size() - 7 + 6);
    EXPECT_GT(sweep.endedBefore, 0);
    EXPECT_GT(sweep.endedAfter, 0);
}

// On a slow disk the box is the only sign of life: its percentage must reach
// the screen while the walk runs, not only at its end.
TEST_F(CompactionTest, OnASlowDiskTheShareGrowsOnTheScreenDuringTheWalk)
{
    StoreBytes store;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
        std::vector<MenuEntryBytes> entries;
        for (int n = 1; n <= 20; ++n)
            entries.push_back({"Entry", store.Add({"C:", "CD \\TOOLS", std::string("RUN") + name + ".EXE"})});
        WriteMenu(name, name, entries);
    }
    WriteStore(store);
    // The screen was shown when the program last looked for input.
    host.Pause(20).MouseTo(1, 1);
    while (host.PresentCount() == 0)
        AllowInterrupts();
    // Every DOS call takes 10 ms, as on a slow disk.
    host.SlowDosCalls(10000);
    std::vector<std::string> shown;
    host.afterPresent = [&] {
        const std::string row = host.Row(13);
        if (row.find("% Complete") != std::string::npos && (shown.empty() || shown.back() != row))
            shown.push_back(row);
    };
    const std::int64_t started = host.NowMs();
    CompactProcessStore();
    host.afterPresent = nullptr;
    ASSERT_GT(host.NowMs() - started, 500) << "the walk was not slow";

    // Several pictures, the share never going back from one to the next (the
    // store is in catalogue order), the first of them early in the walk.
    ASSERT_GE(shown.size(), 4u);
    double last = -1;
    for (const std::string& row : shown) {
        SCOPED_TRACE(row);
        const double share = std::stod(row.substr(41, 6));
        EXPECT_GE(share, last);
        last = share;
        EXPECT_NE(row.find("MENU:"), std::string::npos);
    }
    EXPECT_LT(std::stod(shown.front().substr(41, 6)), 20.0);
    EXPECT_LT(std::stod(shown.front().substr(41, 6)), last);
}

// The process text each entry of each menu file points at, in file order.
std::map<std::string, std::vector<std::string>> ProcessesOfEveryEntry(const DirectorySnapshot& snapshot)
{
    std::map<std::string, std::vector<std::string>> processes;
    const std::string store = snapshot.count("QBK72.DAT") != 0 ? snapshot.at("QBK72.DAT") : std::string();
    for (const auto& [name, bytes] : snapshot) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".MNU")
            continue;
        std::vector<std::string>& entries = processes[name];
        for (std::size_t at = 50; at + 50 <= bytes.size(); at += 50) {
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | static_cast<std::uint8_t>(bytes[at + 46 + static_cast<std::size_t>(i)]);
            const std::size_t start = value;
            const std::size_t end =
                start < store.size() ? store.find(std::string("\x02\x01", 2), start) : std::string::npos;
            entries.push_back(end == std::string::npos ? "(no process)" : store.substr(start, end + 2 - start));
        }
    }
    return processes;
}

// The entries whose process differs, one line each; empty when none does.
std::string ChangedEntries(const std::map<std::string, std::vector<std::string>>& expected,
                           const std::map<std::string, std::vector<std::string>>& actual)
{
    std::string changed;
    for (const auto& [menu, processes] : expected) {
        const auto found = actual.find(menu);
        const std::vector<std::string> none;
        const std::vector<std::string>& now = found == actual.end() ? none : found->second;
        for (std::size_t n = 0; n < processes.size() || n < now.size(); ++n) {
            const std::string was = n < processes.size() ? processes[n] : "(no entry)";
            const std::string is = n < now.size() ? now[n] : "(no entry)";
            if (was != is)
                changed += menu + " entry " + std::to_string(n + 1) + ": " + testing::PrintToString(was) + " became " +
                           testing::PrintToString(is) + "\n";
        }
    }
    return changed;
}

// More menu files than the catalogue holds, or more entry records than a
// loaded menu holds: the walk cannot renumber what it does not see, so a
// deletion that compacts must still leave every other entry on its process.
// At the limits themselves the store is compacted as always.
TEST_F(CompactionTest, MenusAndEntriesBeyondWhatTheWalkSeesKeepTheirProcesses)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, int>> menus;   // name, entries
        bool compacted;
    };
    const auto menus = [](int count) {
        std::vector<std::pair<std::string, int>> named;
        for (int n = 1; n <= count; ++n)
            named.emplace_back("M" + std::to_string(1000 + n).substr(1), 2);
        return named;
    };
    const Case cases[] = {
        {"127 menu files", menus(maxMenus + 1), false},
        {"a menu file of 201 entries", {{"MAIN", 2}, {"ZBIG", maxEntries + 1}}, false},
        {"126 menu files", menus(maxMenus), true},
        {"a menu file of 200 entries", {{"MAIN", 2}, {"ZBIG", maxEntries}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreDirectory(directory, {});
        StoreBytes store;
        for (const auto& [name, count] : c.menus) {
            std::vector<MenuEntryBytes> entries;
            for (int n = 1; n <= count; ++n) {
                store.Add({"DEAD"});
                entries.push_back({"Entry " + std::to_string(n),
                                   store.Add({"C:", "CD \\" + name, "RUN" + std::to_string(n) + ".EXE"})});
            }
            WriteMenu(name, name + " title", entries);
        }
        WriteStore(store);
        const DirectorySnapshot before = SnapshotDirectory(directory);
        ASSERT_EQ(CheckProcessOffsets(before), "");

        // F6 on the first entry of the first menu of the catalogue.
        ScanMenuCatalogue();
        shared.catalogueRow = 1;
        shared.catalogueTop = 0;
        const std::string current = std::string(CurrentMenuName().View()) + ".MNU";
        LoadMenu(CurrentMenuName());
        shared.tagged[1] = true;
        editing.panelEntry = 1;
        DeleteTaggedEntries(true);

        const DirectorySnapshot after = SnapshotDirectory(directory);
        auto expected = ProcessesOfEveryEntry(before);
        expected.at(current).erase(expected.at(current).begin());
        EXPECT_EQ(ChangedEntries(expected, ProcessesOfEveryEntry(after)), "");
        EXPECT_EQ(ProcessesOfEveryEntry(after).size(), expected.size());
        if (c.compacted)
            EXPECT_EQ(after.at("QBK72.DAT").find("DEAD"), std::string::npos);
        else
            EXPECT_EQ(after.at("QBK72.DAT"), store.bytes) << "the store stays as it was";
        EXPECT_EQ(CheckProcessOffsets(after), "");
        EXPECT_FALSE(HostFileExists("TEMP.DAT"));
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

}   // namespace
