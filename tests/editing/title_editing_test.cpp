// Title and description editing in the panel, and the sort by description:
// what the user sees and the bytes the menu file holds afterwards.
#include "editing/title_editing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editing/editing_panel.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "shell/main_loop.h"
#include "state/shared_state.h"
#include "support/change_check.h"
#include "support/demo_menus.h"
#include "support/shell_fixture.h"

namespace
{

// Backspaces that empty a field of n characters; one more would sound the
// refusal tone, and keys typed on during it would pile up.
std::string Erase(std::size_t n)
{
    return std::string(n, '\b');
}

std::string Padded(const std::string& text)
{
    return text + std::string(45 - text.size(), ' ');
}

class TitleEditingTest : public ShellTest
{
protected:
    // The menu file as records: [0] the title record, then the entries.
    std::vector<std::string> Records(const std::string& menu) const
    {
        const std::string bytes = HostFile(menu + ".MNU");
        std::vector<std::string> records;
        for (std::size_t at = 0; at + 50 <= bytes.size(); at += 50)
            records.push_back(bytes.substr(at, 50));
        return records;
    }

    // An old modification time, so that a write shows even within a second.
    std::filesystem::file_time_type AgeFile(const std::string& name) const
    {
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        std::filesystem::last_write_time(directory + "/" + name, old);
        return std::filesystem::last_write_time(directory + "/" + name);
    }

    // The whole program, with the menu file made read-only once it is loaded.
    ProgramRun RunWithReadOnlyMenu(const std::string& menu)
    {
        const std::string path = directory + "/" + menu + ".MNU";
        return Run([path] {
            std::string word = "qbkshell";
            char* argv[] = {word.data()};
            SetCommandLine(1, argv);
            StartShell();
            chmod(path.c_str(), 0444);
            MainLoop();
        });
    }
};

TEST_F(TitleEditingTest, ANewTitleIsStoredPaddedInRecordZeroAlone)
{
    WriteMenu("MAIN", "Old title", {{"First", 7}, {"Second", 99}});
    const std::vector<std::string> before = Records("MAIN");
    host.Type("{F3}{F3}{F1}" + Erase(9) + "Hello{Enter}");
    ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    const std::vector<std::string> after = Records("MAIN");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], MenuRecordBytes(Padded("Hello"), 0));
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(run.screen.Text(17, 3, 47), Padded("Hello"));

    // The main screen shows the new title once the panel and the mode are left.
    NewHost();
    host.Keys("{F3}{F3}{Esc}{Esc}");
    run = RunShellWith();
    EXPECT_EQ(Title(run.screen), Padded("Hello").substr(0, 38));
}

// A menu shared through a link is read through it, but a change of this
// directory cannot cover the link's target: nothing is written and a box says
// which file stood in the way.
TEST_F(TitleEditingTest, ANewTitleForAMenuThatIsALinkWritesNothingAndSaysSo)
{
    std::filesystem::create_directory(directory + "/SHARED");
    WriteMenu("MAIN", "Shared title", {{"First", 7}});
    std::filesystem::rename(directory + "/MAIN.MNU", directory + "/SHARED/MAIN.MNU");
    std::filesystem::create_symlink("SHARED/MAIN.MNU", directory + "/MAIN.MNU");
    const std::string before = HostFile("SHARED/MAIN.MNU");

    host.Type("{F3}{F3}{F1}" + Erase(12) + "Hello{Enter}");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    EXPECT_EQ(run.screen.Text(12, 21, 58), " MAIN.MNU is a link: not changed      ");
    EXPECT_TRUE(std::filesystem::is_symlink(directory + "/MAIN.MNU"));
    EXPECT_EQ(HostFile("SHARED/MAIN.MNU"), before);
    EXPECT_FALSE(HasChangeLeftovers(directory));
}

TEST_F(TitleEditingTest, AnUnchangedOrCancelledTitleWritesNothing)
{
    WriteMenu("MAIN", "Main title", {{"First", 7}});
    struct Case
    {
        const char* name;
        std::string keys;
    };
    const Case cases[] = {
        {"Enter at once", "{F3}{F3}{F1}{Enter}"},
        {"trailing spaces only", "{F3}{F3}{F1}   {Enter}"},
        {"Escape after typing", "{F3}{F3}{F1}" + Erase(10) + "Other{Esc}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        const std::string bytes = HostFile("MAIN.MNU");
        const auto written = AgeFile("MAIN.MNU");
        host.Type(c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(HostFile("MAIN.MNU"), bytes);
        EXPECT_EQ(std::filesystem::last_write_time(directory + "/MAIN.MNU"), written);
        EXPECT_EQ(run.screen.Text(17, 3, 13), "Main title ");
    }
}

TEST_F(TitleEditingTest, ADescriptionIsStoredTrimmedAndPaddedAndNeverEmptied)
{
    struct Case
    {
        const char* name;
        std::string typed;
        std::string stored;
        bool written;
    };
    const Case cases[] = {
        {"a word between spaces", "  Zebra  ", Padded("Zebra"), true},
        {"emptied", "", "Old", false},
        {"spaces only", "     ", "Old", false},
        {"the same with spaces", "  Old ", "Old", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        WriteMenu("MAIN", "Main", {{"Old", 1234}});
        const auto written = AgeFile("MAIN.MNU");
        host.Type("{F3}{F3}{F2}" + Erase(3) + c.typed + "{Enter}");
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        const std::vector<std::string> records = Records("MAIN");
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1], MenuRecordBytes(c.stored, 1234));
        EXPECT_EQ(std::filesystem::last_write_time(directory + "/MAIN.MNU") != written, c.written);
        EXPECT_EQ(run.screen.Text(20, 2, 10), c.written ? "  1- Zebr" : "  1- Old ");
    }
}

TEST_F(TitleEditingTest, ARenamedEntrySortsIntoPlaceWithItsTagAndOffsetAndTheLineKeepsItsNumber)
{
    WriteMenu("MAIN", "Main", {{"Alpha", 10}, {"beta", 20}, {"Gamma", 30}});
    // Tag Alpha, then rename it so that it goes last.
    host.Type("{F3}{Ctrl-T}{Up}{F3}{F2}" + Erase(5) + "zulu{Enter}");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    const std::vector<std::string> records = Records("MAIN");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1], MenuRecordBytes("beta", 20));
    EXPECT_EQ(records[2], MenuRecordBytes("Gamma", 30));
    EXPECT_EQ(records[3], MenuRecordBytes(Padded("zulu"), 10));
    // Entry 1 is now beta, untagged; the panel still stands on number 1.
    EXPECT_EQ(run.screen.Text(20, 2, 10), "  1- beta");

    NewHost();
    WriteMenu("MAIN", "Main", {{"Alpha", 10}, {"beta", 20}, {"Gamma", 30}});
    host.Type("{F3}{Ctrl-T}{Up}{F3}{F2}" + Erase(5) + "zulu{Enter}{Down}{Down}");
    EXPECT_EQ(RunShellWith().screen.Text(20, 2, 10), "  3-\x04zulu");
}

TEST_F(TitleEditingTest, SortPassOrdersByFoldedLettersAndKeepsEqualOnesInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> descriptions;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"case only", {"beta", "Alpha", "alpha"}, {2, 3, 1}},
        {"equal texts", {"same", "SAME", "Same", "a"}, {4, 1, 2, 3}},
        {"a prefix first", {"abc", "ab", "a"}, {3, 2, 1}},
        {"only a to z fold", {"[x", "apple", "Zed"}, {2, 3, 1}},   // '[' lies between Z and a
        {"high bytes are large", {"\x82t\xE9", "Zed"}, {2, 1}},
        {"one entry", {"only"}, {1}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        shared.entryCount = static_cast<int>(c.descriptions.size());
        for (int n = 1; n <= shared.entryCount; ++n) {
            SetDescription(shared.entries[n], Text(c.descriptions[n - 1].c_str()));
            SetProcessOffset(shared.entries[n], n * 100);
            shared.tagged[n] = n % 2 == 1;
        }
        int passes = 0;
        while (!SortPass())
            ASSERT_LT(++passes, 10);
        for (int n = 1; n <= shared.entryCount; ++n) {
            const int from = c.order[n - 1];
            EXPECT_EQ(Description(shared.entries[n]), Text(c.descriptions[from - 1].c_str())) << n;
            EXPECT_EQ(ProcessOffset(shared.entries[n]), from * 100) << n;
            EXPECT_EQ(shared.tagged[n], from % 2 == 1) << n;
        }
    }
}

TEST_F(TitleEditingTest, AReadOnlyMenuFileStopsF1AndF2WithErrorFiveAndStaysAsItWas)
{
    for (const char* key : {"{F1}", "{F2}"}) {
        SCOPED_TRACE(key);
        NewHost();
        WriteMenu("MAIN", "Main", {{"Old", 5}});
        const std::string bytes = HostFile("MAIN.MNU");
        host.Type(std::string("{F3}{F3}") + key + "New{Enter}");
        const ProgramRun run = RunWithReadOnlyMenu("MAIN");
        EXPECT_EQ(run.exitCode, 5);
        EXPECT_EQ(run.output.rfind("Runtime error 5 at ", 0), 0u) << run.output;
        EXPECT_EQ(HostFile("MAIN.MNU"), bytes);
        chmod((directory + "/MAIN.MNU").c_str(), 0644);
    }
}

// Every file operation of the save in turn fails or kills the program; the
// menu is found as before or as after, whole.
TEST_F(TitleEditingTest, TitleAndDescriptionSavesAreWholeOrNotAtAllWhereverTheyStop)
{
    for (const char* keys : {"{F1}New title{Enter}", "{F2}"
                                                     "\b\b\bZulu{Enter}"}) {
        SCOPED_TRACE(keys);
        RestoreDirectory(directory, {});
        WriteHostFile(directory + "/QBK72.DAT", std::string("A\x01\x02\x01"
                                                            "B\x01\x02\x01",
                                                            8));
        WriteMenu("MAIN", "Main", {{"Old", 0}, {"Other", 4}});
        const std::string typed = std::string("{F3}{F3}") + keys;
        const FaultSweep sweep = SweepFileFaults(
            host, directory,
            [&] {
                std::string word = "qbkshell";
                char* argv[] = {word.data()};
                SetCommandLine(1, argv);
                host.Type(typed);
            },
            [] { RunShell(); }, scriptUsedUpExitCode);
        EXPECT_GT(sweep.endedBefore, 0);
        EXPECT_GT(sweep.endedAfter, 0);
    }
}

}   // namespace

namespace
{

// The demo's menus already stand in the shell's order, so a user's first edit
// of a description in the demo moves only the entry that changed.
TEST_F(ShellTest, TheDemoMenusAreSortedByDescription)
{
    ASSERT_TRUE(MakeDemoMenus(directory));
    ScanMenuCatalogue();
    ASSERT_GT(shared.menuCount, 1);
    for (int p = 1; p <= shared.menuCount; ++p) {
        SCOPED_TRACE(std::string(shared.menuNames[p].View()));
        LoadMenu(shared.menuNames[p]);
        EXPECT_TRUE(SortPass());
    }
}

}   // namespace
