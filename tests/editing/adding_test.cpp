// Adding menus (F4) and entries (F5) from the editing panel: the files they
// leave, the screens and sounds of their refusals, and each being one change,
// whole or not at all wherever it stops.
#include "editing/adding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "editing/editing_panel.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

// Into editing mode, then into its panel.
constexpr const char* openPanel = "{F3}{F3}";

std::string Padded(const std::string& text)
{
    return text + std::string(45 - text.size(), ' ');
}

bool Heard(const ProgramRun& run, unsigned hz)
{
    return std::any_of(run.tones.begin(), run.tones.end(), [hz](const HeardTone& tone) { return tone.hz == hz; });
}

class AddingTest : public ShellTest
{
protected:
    // Two menus and a store with a dead process between the live ones.
    void WriteTwoMenus()
    {
        StoreBytes store;
        const std::int32_t first = store.Add({"C:", "CD \\", "ONE.EXE "});
        store.Add({"DEAD"});
        const std::int32_t second = store.Add({"TWO.EXE "}, false);
        WriteStore(store);
        WriteMenu("MAIN", "Main title", {{"Beta", first}, {"Delta", second}});
        WriteMenu("TOOLS", "Tools title", {{"Gamma", second}});
    }

    // keys after the panel's function key (F5 unless told).
    void SweepFaults(const std::string& keys, const std::string& function = "{F5}");
};

TEST_F(AddingTest, F4MakesAnEmptyMenuWithItsTitleRecordAndShowsIt)
{
    WriteTwoMenus();
    const DirectorySnapshot before = SnapshotDirectory(directory);
    host.Type(std::string(openPanel) + "{F4}  games {Enter}");

    const ProgramRun run = RunShellWith();

    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    std::string title = MenuRecordBytes("New Menu; No Title; GAMES", 0);
    EXPECT_EQ(HostFile("GAMES.MNU"), title);
    DirectorySnapshot expected = before;
    expected["GAMES.MNU"] = title;
    EXPECT_EQ(SnapshotDirectory(directory), expected);
    EXPECT_EQ(run.screen.Text(17, 3, 47), Padded("New Menu; No Title; GAMES"));
    EXPECT_EQ(run.screen.Text(20, 2, 50), std::string(49, ' ')) << "the new menu has no entry to show";
    EXPECT_FALSE(Heard(run, 500));
}

TEST_F(AddingTest, F4WithoutAUsableNewNameBeepsAndChangesNothing)
{
    struct Case
    {
        const char* what;
        const char* keys;
    };
    const Case cases[] = {
        {"the name of a menu in another case", "mAiN{Enter}"},
        {"nothing typed", "{Enter}"},
        {"only spaces", "   {Enter}"},
        {"Escape", "NEW{Esc}"},
    };
    WriteTwoMenus();
    const DirectorySnapshot before = SnapshotDirectory(directory);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = ScriptedBackend();
        InstallBackend(host);
        host.Type(std::string(openPanel) + "{F4}" + c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_TRUE(Heard(run, 500));
        EXPECT_EQ(SnapshotDirectory(directory), before);
        EXPECT_EQ(run.screen.Text(17, 3, 47), Padded("Main title")) << "the panel is back on its menu";
    }
}

TEST_F(AddingTest, F4WithANameTheDosLayerRefusesShowsTheMessageThenTheFirstMenu)
{
    WriteTwoMenus();
    const DirectorySnapshot before = SnapshotDirectory(directory);
    for (const char* name : {"CON", "LPT1", "A+B", "X[1]"}) {
        SCOPED_TRACE(name);
        host = ScriptedBackend();
        InstallBackend(host);
        host.Type(std::string(openPanel) + "{Down}" + "{F4}" + name + "{Enter}");
        const ProgramRun waiting = RunShellWith();
        EXPECT_EQ(waiting.screen.Text(12, 21, 58), "           Invalid Menu Name          ");
        EXPECT_EQ(waiting.screen.Attr(21, 12), 0x4E);
        EXPECT_TRUE(Heard(waiting, 500));

        host = ScriptedBackend();
        InstallBackend(host);
        host.Type(std::string(openPanel) + "{F4}" + name + "{Enter}" + "x");
        const ProgramRun after = RunShellWith();
        EXPECT_EQ(after.screen.Text(17, 3, 47), Padded("Main title"));
        EXPECT_TRUE(Heard(after, 100)) << "the name is not found: the short click";
        EXPECT_EQ(SnapshotDirectory(directory), before);
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

// A valid name whose file cannot be made (a directory that takes no file, a
// full disk, a failing one) is no invalid name: every failure from the Enter
// on, the create's included, ends with the run-time error report, as other
// writes do.
TEST_F(AddingTest, F4ThatCannotWriteAValidNameStopsWithTheRuntimeErrorReport)
{
    WriteTwoMenus();
    for (const int code : {dosAccessDenied, dosWriteFault}) {
        bool createFailed = false;
        bool completed = false;
        // A failure the shell can go on from (a look that finds no file) lets a
        // run complete before the sweep reaches the create, so it goes on past
        // such runs until one completes after the create has failed.
        for (int n = 0; n < 100 && !(completed && createFailed); ++n) {
            SCOPED_TRACE(testing::Message() << "error " << code << " after " << n << " calls");
            RestoreDirectory(directory, {});
            WriteTwoMenus();
            NewHost();
            host.Type(std::string(openPanel) + "{F4}NEW");
            host.Do([this, n, code] { host.FailDosCallAfter(n, code); });
            host.Type("{Enter}");
            const ProgramRun run = RunShellWith();
            EXPECT_EQ(run.screen.Text(12, 21, 58).find("Invalid Menu Name"), std::string::npos);
            completed = run.exitCode == scriptUsedUpExitCode;
            if (completed) {
                EXPECT_TRUE(HostFileExists("NEW.MNU"));
                continue;
            }
            EXPECT_EQ(run.exitCode, code);
            EXPECT_NE(run.output.find("Runtime error " + std::to_string(code) + " at "), std::string::npos)
                << run.output;
            createFailed = createFailed || run.output.find(" at Rewrite NEW.MNU.") != std::string::npos;
        }
        EXPECT_TRUE(completed);
        EXPECT_TRUE(createFailed) << "the create itself was among the failing calls";
    }
}

TEST_F(AddingTest, F5AppendsTheDefaultProcessAndKeepsAnEntryOnlyWithADescription)
{
    const std::string defaultProcess("CD\\\x01\x02\x01", 6);
    struct Case
    {
        const char* what;
        bool storeThere;
        const char* description;   // typed; empty: nothing, and no editor opens
    };
    const Case cases[] = {
        {"an empty description, no store yet", false, ""},
        {"an empty description", true, ""},
        {"a description, no store yet, the editor left without saving", false, "Alpha"},
        {"a description, the editor left without saving", true, "Epsilon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RestoreDirectory(directory, {});
        WriteTwoMenus();
        if (!c.storeThere)
            std::filesystem::remove(directory + "/QBK72.DAT");
        const std::string oldStore = HostFile("QBK72.DAT");
        const std::string oldMenu = HostFile("MAIN.MNU");
        host = ScriptedBackend();
        InstallBackend(host);
        host.Type(std::string(openPanel) + "{F5}" + c.description + "{Enter}" +
                  (std::string(c.description).empty() ? "" : "{Esc}"));

        const ProgramRun run = RunShellWith();

        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        // Without a saved process nothing is compacted: the dead bytes stay.
        EXPECT_EQ(HostFile("QBK72.DAT"), oldStore + defaultProcess);
        const std::string newEntry =
            std::string(c.description).empty()
                ? std::string()
                : MenuRecordBytes(Padded(c.description), static_cast<std::int32_t>(oldStore.size()));
        const std::string menu = HostFile("MAIN.MNU");
        if (newEntry.empty()) {
            EXPECT_EQ(menu, oldMenu);
        } else {
            // Sorted by description among Beta and Delta.
            const std::size_t at = std::string(c.description) < "Beta" ? 50 : 150;
            EXPECT_EQ(menu, oldMenu.substr(0, at) + newEntry + oldMenu.substr(at));
        }
        if (c.storeThere) {
            EXPECT_EQ(CheckProcessOffsets(SnapshotDirectory(directory)), "");
        }
        EXPECT_EQ(run.screen.Text(17, 3, 47), Padded("Main title"));
    }
}

TEST_F(AddingTest, F5WithASavedProcessLeavesNoDefaultProcessAfterTheCompaction)
{
    WriteTwoMenus();
    const std::string oldMenu = HostFile("MAIN.MNU");
    // A typed command in the editor, then Save.
    host.Type(std::string(openPanel) + "{F5}Alpha{Enter}{F6}echo hi{Enter}{F2}");

    const ProgramRun run = RunShellWith();

    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    const std::string store = HostFile("QBK72.DAT");
    EXPECT_EQ(store.find(std::string("CD\\\x01\x02\x01", 6)), std::string::npos);
    EXPECT_EQ(store.find("DEAD"), std::string::npos);
    const std::string menu = HostFile("MAIN.MNU");
    ASSERT_EQ(menu.size(), 200u);
    EXPECT_EQ(menu.substr(50, 46), MenuRecordBytes(Padded("Alpha"), 0).substr(0, 46));
    const std::int32_t alpha = static_cast<std::uint8_t>(menu[96]);
    EXPECT_EQ(store.substr(static_cast<std::size_t>(alpha), 18), std::string("C:\x01"
                                                                             "CD \\\x01"
                                                                             " echo hi\x01\x02\x01",
                                                                             18));
    EXPECT_EQ(CheckProcessOffsets(SnapshotDirectory(directory)), "");
    EXPECT_EQ(run.screen.Text(17, 3, 47), Padded("Main title"));
}

// Every file operation of the whole run in turn fails or kills the program;
// the directory is found as before or as after, whole.
void AddingTest::SweepFaults(const std::string& keys, const std::string& function)
{
    WriteTwoMenus();
    const FaultSweep sweep = SweepFileFaults(
        host, directory,
        [&] {
            std::string word = "qbkshell";
            char* argv[] = {word.data()};
            SetCommandLine(1, argv);
            host.Type(std::string(openPanel) + function + keys);
        },
        [] { RunShell(); }, scriptUsedUpExitCode);
    EXPECT_GT(sweep.endedBefore, 0);
    EXPECT_GT(sweep.endedAfter, 0);
}

TEST_F(AddingTest, AddingAMenuIsWholeOrNotAtAllWhereverItStops)
{
    SweepFaults("NEW{Enter}", "{F4}");
}

TEST_F(AddingTest, AddingAnEntryWithItsProcessIsWholeOrNotAtAllWhereverItStops)
{
    SweepFaults("Alpha{Enter}{F6}echo hi{Enter}{F2}");
}

TEST_F(AddingTest, AddingAnEntryWithTheDefaultProcessIsWholeOrNotAtAllWhereverItStops)
{
    SweepFaults("Alpha{Enter}{Esc}");
}

TEST_F(AddingTest, ANewProcessForAnEntryAndItsCompactionAreWholeOrNotAtAllWhereverTheyStop)
{
    SweepFaults("{F6}echo hi{Enter}{F2}", "{F3}");
}

}   // namespace
