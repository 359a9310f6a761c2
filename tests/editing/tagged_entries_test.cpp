// Deleting (F6) and moving (F7) the tagged entries: the menu files and the
// store they leave, every entry keeping its own process, the refusals, and
// each being one change, whole or not at all wherever it stops.
#include "editing/tagged_entries.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/screen.h"
#include "editing/editing_panel.h"
#include "editing/editing_state.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

// Reads bytes 46 to 49 of a menu record as a little-endian 32-bit number, the offset of the
// entry's process in the store. The loop takes the highest byte first, so 2C 01 00 00 gives 300.
// The cast to an unsigned byte keeps a value of 80 hex or more from being sign-extended over the
// bytes already shifted in. The record must be at least 50 bytes long.
std::int32_t OffsetOf(const std::string& record)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(record[46 + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

// A menu file read back: its title and, for each entry, the description and
// the bytes of the process it points at.
struct MenuOnDisk
{
    std::string title;
    // In file order, so a test can check the order as well as the contents.
    std::vector<std::pair<std::string, std::string>> entries;
};

// Takes menu and store from the same snapshot, so the offsets are followed in the store that
// belonged to them. A missing menu file gives an empty title and no entries, the same as a file
// with neither; tests that care about the difference check for the file itself.
MenuOnDisk ReadMenu(const DirectorySnapshot& snapshot, const std::string& name)
{
    MenuOnDisk menu;
    const auto file = snapshot.find(name + ".MNU");
    if (file == snapshot.end())
        return menu;
    const std::string& bytes = file->second;
    const std::string store = snapshot.count("QBK72.DAT") != 0 ? snapshot.at("QBK72.DAT") : std::string();
    // The title is a length-prefixed string at the start of the first 50-byte record: byte 0 is
    // the length, the text follows.
    menu.title = bytes.substr(1, static_cast<std::uint8_t>(bytes[0]));
    // Entries start after the title record, 50 bytes each. A last piece shorter than a record is
    // ignored.
    for (std::size_t at = 50; at + 50 <= bytes.size(); at += 50) {
        const std::string record = bytes.substr(at, 50);
        const std::size_t start = static_cast<std::size_t>(OffsetOf(record));
        // A process runs up to and including the byte pair 02 01. An offset past the end of the
        // store finds no pair, and a negative one turns into a huge start and does the same, so a
        // broken entry shows as "(no process)" instead of throwing.
        const std::size_t end = store.find(std::string("\x02\x01", 2), start);
        menu.entries.emplace_back(record.substr(1, static_cast<std::uint8_t>(record[0])),
                                  end == std::string::npos ? "(no process)" : store.substr(start, end + 2 - start));
    }
    return menu;
}

std::vector<std::string> Descriptions(const MenuOnDisk& menu)
{
    std::vector<std::string> descriptions;
    for (const auto& entry : menu.entries)
        descriptions.push_back(entry.first);
    return descriptions;
}

// Every description of every menu with its process.
std::map<std::string, std::string> ProcessesByDescription(const DirectorySnapshot& snapshot,
                                                          const std::vector<std::string>& menus)
{
    std::map<std::string, std::string> processes;
    for (const std::string& menu : menus)
        for (const auto& entry : ReadMenu(snapshot, menu).entries)
            processes[entry.first] = entry.second;
    return processes;
}

class TaggedEntriesTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        StartConsoleLayer();
    }

    // A new script on a machine just powered on, with the console layer started.
    void FreshHost()
    {
        host = ScriptedBackend();
        InstallBackend(host);
        ResetConsole();
        ResetKeyboard();
        StartConsoleLayer();
    }

    // MAIN with five entries and TOOLS with two, each entry its own process,
    // with dead processes between them; EMPTY without entries.
    void WriteMenus()
    {
        StoreBytes store;
        std::vector<MenuEntryBytes> main;
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}) {
            // One dead process goes in front of each MAIN entry, so dropping the dead ones shifts
            // the processes behind them, and offsets copied over unchanged would point at the
            // wrong bytes.
            store.Add({"DEAD"});
            main.push_back({name, store.Add({"C:", std::string("RUN ") + name})});
        }
        std::vector<MenuEntryBytes> tools;
        for (const char* name : {"Beam", "Drill"})
            tools.push_back({name, store.Add({std::string("USE ") + name}, false)});
        WriteStore(store);
        WriteMenu("MAIN", "Main title", main);
        WriteMenu("TOOLS", "Tools title", tools);
        WriteMenu("EMPTY", "Empty title", {});
    }

    // What start-up leaves, on menu name, with the entries numbered in tags tagged.
    static void StartOn(const std::string& name, const std::vector<int>& tags)
    {
        ScanMenuCatalogue();
        for (int p = 1; p <= shared.menuCount; ++p)
            if (shared.menuNames[p] == Text(name))
                shared.catalogueRow = p;
        // CurrentMenuName follows the row chosen above, so the row has to be set before the load,
        // and the tags come after it because they number entries of the loaded menu.
        LoadMenu(CurrentMenuName());
        for (const int n : tags)
            shared.tagged[n] = true;
        editing.panelEntry = 1;
    }

    // The keys are queued before the action starts and answer its prompt for the target; move
    // picks F7 over F6.
    void SweepFaults(const char* keys, bool move);

    static const std::vector<std::string>& AllMenus()
    {
        static const std::vector<std::string> menus = {"EMPTY", "MAIN", "TOOLS"};
        return menus;
    }
};

TEST_F(TaggedEntriesTest, F6WritesTheUntaggedEntriesInOrderAndDropsWhatNoEntryUses)
{
    WriteMenus();
    const DirectorySnapshot before = SnapshotDirectory(directory);
    StartOn("MAIN", {2, 4});

    DeleteTaggedEntries(true);

    const DirectorySnapshot after = SnapshotDirectory(directory);
    const MenuOnDisk main = ReadMenu(after, "MAIN");
    EXPECT_EQ(main.title, "Main title");
    EXPECT_EQ(Descriptions(main), (std::vector<std::string>{"Alpha", "Charlie", "Echo"}));
    // The expected processes are compared as bytes, not as offsets: the offsets may change once
    // the store is rewritten, the bytes they lead to may not. TOOLS is in the map too, since its
    // entries point into the same store.
    std::map<std::string, std::string> expected = ProcessesByDescription(before, AllMenus());
    expected.erase("Bravo");
    expected.erase("Delta");
    EXPECT_EQ(ProcessesByDescription(after, AllMenus()), expected);
    EXPECT_EQ(after.at("QBK72.DAT").find("DEAD"), std::string::npos);
    EXPECT_EQ(CheckProcessOffsets(after), "");
    // The same number of files as before: the change adds no file and loses none.
    EXPECT_EQ(after.size(), before.size());
    // Reloaded from disk: three entries, nothing tagged, the panel on the first.
    EXPECT_EQ(CurrentMenuName(), Text("MAIN"));
    EXPECT_EQ(shared.entryCount, 3);
    // Looks at the whole array, not just the three entries left, so a stale tag beyond the new end
    // would show.
    EXPECT_TRUE(std::none_of(std::begin(shared.tagged), std::end(shared.tagged), [](bool tag) { return tag; }));
    EXPECT_EQ(editing.panelEntry, 1);
}

TEST_F(TaggedEntriesTest, F6WithNothingTaggedWritesTheSameBytesAgain)
{
    // This store has no dead process, unlike the one from WriteMenus. With dead ones to drop, the
    // bytes could not come out the same.
    StoreBytes store;
    const std::int32_t one = store.Add({"ONE"});
    const std::int32_t two = store.Add({"TWO"});
    WriteStore(store);
    WriteMenu("MAIN", "Main title", {{"One", one}, {"Two", two}});
    const DirectorySnapshot before = SnapshotDirectory(directory);
    StartOn("MAIN", {});

    DeleteTaggedEntries(true);

    EXPECT_EQ(SnapshotDirectory(directory), before);
    EXPECT_EQ(shared.entryCount, 2);
}

TEST_F(TaggedEntriesTest, F6ThatLeavesNoEntryRemovesTheMenuAndShowsTheFirst)
{
    struct Case
    {
        const char* menu;
        std::vector<int> tags;
    };
    // Two ways to end with no entries: a menu that had none, with nothing tagged, and a menu with
    // both of its entries tagged.
    const Case cases[] = {{"EMPTY", {}}, {"TOOLS", {1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // An empty snapshot clears the directory, so the menu removed by the case before is
        // written anew and the count below starts from three again.
        RestoreDirectory(directory, {});
        WriteMenus();
        FreshHost();
        StartOn(c.menu, c.tags);

        DeleteTaggedEntries(true);

        EXPECT_FALSE(HostFileExists(std::string(c.menu) + ".MNU"));
        EXPECT_EQ(shared.menuCount, 2);
        // The new first menu depends on the case: with EMPTY gone it cannot be EMPTY. The name is
        // therefore taken from the catalogue, and the title is matched to it to show that this
        // menu was really loaded.
        EXPECT_EQ(CurrentMenuName(), shared.menuNames[1]);
        EXPECT_EQ(shared.menuTitle, Text(shared.menuNames[1] == Text("EMPTY") ? "Empty title" : "Main title"));
        EXPECT_TRUE(std::any_of(host.Tones().begin(), host.Tones().end(), [](const HeardTone& tone) {
            return tone.hz == 100;
        })) << "the menu is not found any more: the short click";
        EXPECT_EQ(CheckProcessOffsets(SnapshotDirectory(directory)), "");
    }
}

TEST_F(TaggedEntriesTest, F6OnAMenuFileLongerThanTheLoadedMenuKeepsTheEntriesPastIt)
{
    struct Case
    {
        const char* what;
        std::vector<int> tags;
        std::size_t entriesAfter;
    };
    // The file holds 201 entries, one more than can be loaded and tagged. Tagging one leaves 201 -
    // 1 = 200, tagging all the loaded ones leaves 201 - 200 = 1. An empty tag list stands for
    // entries 1 to 200.
    const Case cases[] = {
        {"one loaded entry tagged", {1}, 200},
        {"every loaded entry tagged", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreDirectory(directory, {});
        FreshHost();
        StoreBytes store;
        std::vector<MenuEntryBytes> entries;
        for (int i = 1; i <= 201; ++i) {
            // Adding 1000 keeps the numbers at four digits, so the names sort as text in number
            // order: E1001 up to E1201.
            const std::string name = "E" + std::to_string(1000 + i);
            entries.push_back({name, store.Add({"RUN " + name})});
        }
        WriteStore(store);
        WriteMenu("MAIN", "Main title", entries);
        const DirectorySnapshot before = SnapshotDirectory(directory);
        std::vector<int> tags = c.tags;
        if (tags.empty())
            for (int i = 1; i <= 200; ++i)
                tags.push_back(i);
        StartOn("MAIN", tags);

        DeleteTaggedEntries(true);

        const DirectorySnapshot after = SnapshotDirectory(directory);
        const MenuOnDisk main = ReadMenu(after, "MAIN");
        ASSERT_EQ(main.entries.size(), c.entriesAfter);
        EXPECT_EQ(main.entries.back().first, "E1201") << "the record past the 200th is kept";
        // No entry lost its process, and none that stays points elsewhere.
        std::map<std::string, std::string> expected = ProcessesByDescription(before, {"MAIN"});
        // Tag n belongs to the name with 1000 + n, so tag 1 takes E1001 out of the expected map.
        // E1201 is never taken out, as no tag goes above 200.
        for (const int n : tags)
            expected.erase("E" + std::to_string(1000 + n));
        EXPECT_EQ(ProcessesByDescription(after, {"MAIN"}), expected);
        EXPECT_EQ(CheckProcessOffsets(after), "");
    }
}

TEST_F(TaggedEntriesTest, F7MovesTheTaggedEntriesIntoTheTargetSortedAmongItsOwn)
{
    struct Case
    {
        const char* what;
        const char* source;
        std::vector<int> tags;
        const char* typed;
        const char* target;
        std::vector<std::string> sourceAfter;   // empty: the source menu is gone
        std::vector<std::string> targetAfter;
        const char* targetTitle;
    };
    // The first case also wants the blanks around the name ignored, and Bravo and Delta to land
    // between Beam and Drill. Moving onto the current menu must neither double nor lose an entry,
    // and must not remove the menu even when all its entries are tagged. In the last case 2 + 5 =
    // 7 entries end up in MAIN and TOOLS disappears.
    const Case cases[] = {
        {"a target typed in lower case",
         "MAIN",
         {2, 4},
         " tools ",
         "TOOLS",
         {"Alpha", "Charlie", "Echo"},
         {"Beam", "Bravo", "Delta", "Drill"},
         "Tools title"},
        {"the current menu itself",
         "MAIN",
         {2, 4},
         "MAIN",
         "MAIN",
         {"Alpha", "Bravo", "Charlie", "Delta", "Echo"},
         {"Alpha", "Bravo", "Charlie", "Delta", "Echo"},
         "Main title"},
        {"every entry onto the current menu itself",
         "TOOLS",
         {1, 2},
         "TOOLS",
         "TOOLS",
         {"Beam", "Drill"},
         {"Beam", "Drill"},
         "Tools title"},
        {"every entry of the source",
         "TOOLS",
         {1, 2},
         "main",
         "MAIN",
         {},
         {"Alpha", "Beam", "Bravo", "Charlie", "Delta", "Drill", "Echo"},
         "Main title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreDirectory(directory, {});
        WriteMenus();
        const DirectorySnapshot before = SnapshotDirectory(directory);
        // The keys wait in the script until the move asks for the target.
        host.Type(std::string(c.typed) + "{Enter}");
        StartOn(c.source, c.tags);

        MoveTaggedEntries();

        const DirectorySnapshot after = SnapshotDirectory(directory);
        if (c.sourceAfter.empty()) {
            EXPECT_EQ(after.count(std::string(c.source) + ".MNU"), 0u);
        } else {
            EXPECT_EQ(Descriptions(ReadMenu(after, c.source)), c.sourceAfter);
        }
        const MenuOnDisk target = ReadMenu(after, c.target);
        EXPECT_EQ(Descriptions(target), c.targetAfter);
        // The target keeps its own title; the source's does not travel with the entries.
        EXPECT_EQ(target.title, c.targetTitle);
        // Every entry keeps its own process; the dead ones are gone.
        EXPECT_EQ(ProcessesByDescription(after, AllMenus()), ProcessesByDescription(before, AllMenus()));
        EXPECT_EQ(after.at("QBK72.DAT").find("DEAD"), std::string::npos);
        EXPECT_EQ(CheckProcessOffsets(after), "");
        // The target is current, loaded from disk, with nothing tagged.
        EXPECT_EQ(CurrentMenuName(), Text(c.target));
        EXPECT_EQ(shared.entryCount, static_cast<int>(c.targetAfter.size()));
        EXPECT_TRUE(std::none_of(std::begin(shared.tagged), std::end(shared.tagged), [](bool tag) { return tag; }));
        EXPECT_EQ(editing.panelEntry, 1);
    }
}

TEST_F(TaggedEntriesTest, F7RefusesWithAMessageAndChangesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<int> tags;
        const char* keys;
        const char* message;
    };
    // The messages are padded to 38 characters, the width of columns 21 to 58 that is read back
    // below, so blanks must match too.
    const char* notFound = "          Menu Was Not Found          ";
    // With nothing tagged the script has no keys, so the message has to come before any name is
    // asked for. Escape after TOOLS, a menu that exists, must still count as not found. The last
    // case would make 196 + 5 = 201 entries.
    const Case cases[] = {
        {"nothing tagged", {}, "", "      No Discriptions Are Tagged      "},
        {"a name that is no menu", {1}, "NOPE{Enter}", notFound},
        {"no name", {1}, "{Enter}", notFound},
        {"Escape", {1}, "TOOLS{Esc}", notFound},
        {"a target of 201", {1, 2, 3, 4, 5}, "BIG{Enter}", "  Too Many Discriptions For One Menu  "},
    };
    // Written once for all the cases, since a refusal leaves the files as they are; each case
    // compares against the same snapshot.
    WriteMenus();
    std::vector<MenuEntryBytes> big;
    for (int n = 1; n <= 196; ++n)
        big.push_back({"Big " + std::to_string(n), 0});
    WriteMenu("BIG", "Big title", big);
    const DirectorySnapshot before = SnapshotDirectory(directory);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshHost();
        host.Type(c.keys);
        const std::vector<int> tags = c.tags;
        const ProgramRun run = Run([tags] {
            StartOn("MAIN", tags);
            MoveTaggedEntries();
        });

        // The refusal waits for input that the script does not have, so the run ends with the
        // used-up code. A move that went through would return without waiting.
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << "waiting for a key or a click";
        EXPECT_EQ(run.screen.Text(12, 21, 58), c.message);
        EXPECT_EQ(run.screen.Attr(21, 12), 0x4E);
        EXPECT_TRUE(
            std::any_of(run.tones.begin(), run.tones.end(), [](const HeardTone& tone) { return tone.hz == 500; }));
        EXPECT_EQ(SnapshotDirectory(directory), before);
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

TEST_F(TaggedEntriesTest, F7FillsATargetToExactly200)
{
    WriteMenus();
    std::vector<MenuEntryBytes> big;
    // Two tagged entries join these 195, which makes 197, and MAIN keeps 5 - 2 = 3.
    for (int n = 1; n <= 195; ++n)
        big.push_back({"Big " + std::to_string(n), 0});
    WriteMenu("BIG", "Big title", big);
    StartOn("MAIN", {1, 3});
    host.Type("BIG{Enter}");

    MoveTaggedEntries();

    EXPECT_EQ(CurrentMenuName(), Text("BIG"));
    EXPECT_EQ(shared.entryCount, 197);
    EXPECT_EQ(ReadMenu(SnapshotDirectory(directory), "MAIN").entries.size(), 3u);
}

// Only what the target would hold counts: the entries the source keeps stay
// where they are, and a move onto the current menu leaves it as large as it was.
TEST_F(TaggedEntriesTest, F7RefusesOnlyATargetOfMoreThan200)
{
    struct Case
    {
        const char* what;
        int sourceEntries;
        std::vector<int> tags;
        int targetEntries;   // 0: the move is onto the source itself
        int sourceAfter;
        int targetAfter;
    };
    // The numbers are chosen so that a wrong count would refuse. Source and target together hold 3
    // + 199 = 202 and 5 + 198 = 203 entries, yet the targets end at 200. Onto itself, counting the
    // tagged entries twice would give 150 + 3 = 153, still allowed, and 200 + 200 = 400, which is
    // not.
    const Case cases[] = {
        {"1 of 3 into 199", 3, {2}, 199, 2, 200},
        {"2 of 5 into 198", 5, {1, 5}, 198, 3, 200},
        {"150 onto itself, some tagged", 150, {3, 70, 149}, 0, 150, 150},
        {"200 onto itself, all tagged", 200, {}, 0, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        StoreBytes store;
        std::vector<MenuEntryBytes> source;
        // The description carries 1000 + n and the process plain n, so the check at the end can
        // work out one from the other.
        for (int n = 1; n <= c.sourceEntries; ++n)
            source.push_back({"Src " + std::to_string(1000 + n), store.Add({"RUN " + std::to_string(n)})});
        std::vector<MenuEntryBytes> target;
        for (int n = 1; n <= c.targetEntries; ++n)
            target.push_back({"Tgt " + std::to_string(1000 + n), store.Add({"USE " + std::to_string(n)})});
        WriteStore(store);
        WriteMenu("MAIN", "Main title", source);
        WriteMenu("OTHER", "Other title", target);
        FreshHost();
        std::vector<int> tags = c.tags;
        // An empty list means that all the source's entries are tagged.
        if (tags.empty())
            for (int n = 1; n <= c.sourceEntries; ++n)
                tags.push_back(n);
        // OTHER is written in each case, without entries when the move is onto MAIN itself.
        const char* targetName = c.targetEntries == 0 ? "MAIN" : "OTHER";
        host.Type(std::string(targetName) + "{Enter}");
        const ProgramRun run = Run([tags] {
            StartOn("MAIN", tags);
            MoveTaggedEntries();
        });

        // The move returned by itself; a refusal would have waited for a key and ended with the
        // used-up code.
        EXPECT_EQ(run.exitCode, 0) << "no refusal waits for a key";
        EXPECT_NE(run.screen.Text(12, 21, 58), "  Too Many Discriptions For One Menu  ");
        const DirectorySnapshot after = SnapshotDirectory(directory);
        const MenuOnDisk main = ReadMenu(after, "MAIN");
        EXPECT_EQ(main.entries.size(), static_cast<std::size_t>(c.sourceAfter));
        if (c.targetEntries > 0) {
            EXPECT_EQ(ReadMenu(after, "OTHER").entries.size(), static_cast<std::size_t>(c.targetAfter));
        }
        // Every entry still runs its own process, and each one went where it should.
        for (const auto& [description, process] : ProcessesByDescription(after, {"MAIN", "OTHER"})) {
            SCOPED_TRACE(description);
            // For "Src 1002" the text from position 4 is 1002, less 1000 is 2, so the process must
            // be "RUN 2" with its closing bytes 01 02 01. The first letter tells source entries
            // from target ones, also after they have been mixed in one menu.
            const std::string number = std::to_string(std::stoi(description.substr(4)) - 1000);
            EXPECT_EQ(process, (description[0] == 'S' ? "RUN " : "USE ") + number + std::string("\x01\x02\x01", 3));
        }
        EXPECT_EQ(CheckProcessOffsets(after), "");
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

// Every file operation of the function in turn fails or kills the program;
// the directory is found as before or as after, whole.
void TaggedEntriesTest::SweepFaults(const char* keys, bool move)
{
    WriteMenus();
    // Start-up sits in the first function and the action in the second, because the faults are
    // meant for the file operations of the delete or move, not for those of loading the menu.
    const FaultSweep sweep = SweepFileFaults(
        host, directory,
        [&] {
            StartOn("MAIN", {2, 4});
            host.Type(keys);
        },
        [&] {
            if (move)
                MoveTaggedEntries();
            else
                DeleteTaggedEntries(true);
        });
    // Both counts must be above zero. If the runs all ended on one side, the sweep would not have
    // shown faults both before and after the point where the change takes hold.
    EXPECT_GT(sweep.endedBefore, 0);
    EXPECT_GT(sweep.endedAfter, 0);
    const std::vector<std::string> tools = {"Beam", "Drill"};
    const std::vector<std::string> moved = {"Beam", "Bravo", "Delta", "Drill"};
    // The finished directory is checked too, so that an action that did nothing could not pass as
    // whole. A delete leaves TOOLS alone; a move adds Bravo and Delta to it.
    EXPECT_EQ(Descriptions(ReadMenu(sweep.after, "TOOLS")), move ? moved : tools);
    EXPECT_EQ(Descriptions(ReadMenu(sweep.after, "MAIN")), (std::vector<std::string>{"Alpha", "Charlie", "Echo"}));
}

TEST_F(TaggedEntriesTest, DeletingIsWholeOrNotAtAllWhereverItStops)
{
    // No keys: the delete is expected to run through without asking for anything.
    SweepFaults("", false);
}

TEST_F(TaggedEntriesTest, MovingIsWholeOrNotAtAllWhereverItStops)
{
    SweepFaults("TOOLS{Enter}", true);
}

// A disk that fails under F6 or F7, the reading of a menu's staged copy inside
// the change included, stops the program with the run-time error and where,
// never with a silent end. Only a menu that is not there ends it quietly, as
// the start-up does.
TEST_F(TaggedEntriesTest, AFailingDiskUnderDeleteOrMoveStopsWithTheRuntimeErrorAndWhere)
{
    // Four sweeps, each action with each error code, and each from freshly written menus.
    for (const bool move : {false, true}) {
        for (const int code : {dosReadFault, dosAccessDenied}) {
            SCOPED_TRACE(testing::Message() << (move ? "F7" : "F6") << " error " << code);
            RestoreDirectory(directory, {});
            WriteMenus();
            const FailureSweep sweep = SweepDosFailures(
                host, directory,
                [&] {
                    StartOn("MAIN", {2, 4});
                    if (move)
                        host.Type("TOOLS{Enter}");
                },
                [&] {
                    if (move)
                        MoveTaggedEntries();
                    else
                        DeleteTaggedEntries(true);
                },
                code);
            EXPECT_GT(sweep.completed, 0);
            // For a read fault no silent end is accepted. With access denied the silent ends are
            // not checked, but they are printed if the last check fails.
            if (code == dosReadFault) {
                EXPECT_EQ(sweep.silent, 0);
            }
            int menuReopens = 0;
            for (const std::string& report : sweep.halted) {
                // Position 0 means that the report has to begin with this text, not merely contain
                // it.
                EXPECT_EQ(report.find("Runtime error " + std::to_string(code) + " at "), 0u) << report;
                // Counts the reports where Reset failed on a name that goes on after .MNU, which
                // is how a staged copy differs from the menu file itself. The comparison adds 1 or
                // 0.
                menuReopens +=
                    report.find(".MNU.") != std::string::npos && report.find(" at Reset ") != std::string::npos;
            }
            // Without such a report the sweep would not have reached the reading of a staged copy,
            // and the checks above could pass without covering it.
            EXPECT_GT(menuReopens, 0) << sweep.silent << " silent; " << testing::PrintToString(sweep.halted);
        }
    }
}

}   // namespace
