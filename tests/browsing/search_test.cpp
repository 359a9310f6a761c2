// Search through every menu: the number rule, the walk with its matches, laps and
// wraps, and the "Find>" prompt reached from the main loop.
#include <gtest/gtest.h>

#include "browsing/search.h"
#include "console/screen.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"
#include "support/shell_fixture.h"

namespace
{

class SearchTest : public ShellTest
{
protected:
    // Menus on disk, scanned, the first loaded: what start-up leaves.
    void StartOn(int menu, int entry)
    {
        StartConsoleLayer();
        ScanMenuCatalogue();
        shared.catalogueTop = 0;
        shared.catalogueRow = menu;
        LoadMenu(shared.menuNames[menu]);
        PlaceCursors(menu, entry);
    }

    void Menu(const std::string& name, const std::vector<std::string>& descriptions)
    {
        std::vector<MenuEntryBytes> entries;
        for (const std::string& description : descriptions)
            entries.push_back({description, 0});
        WriteMenu(name, name, entries);
    }

    int CurrentMenu() const { return shared.catalogueRow + shared.catalogueTop; }
    int CurrentEntry() const { return shared.entryRow + shared.entryTop; }
};

TEST(SearchNumberTest, ReadsWholeNumbersOnly)
{
    struct Case
    {
        const char* text;
        int number;
    };
    constexpr Case cases[] = {
        {"5", 5},         {"+7", 7},          {"-3", -3},   {"$1F", 31},   {"$1f", 31}, {"-$10", -16}, {"$FFFF", -1},
        {"32767", 32767}, {"-32768", -32768}, {"32768", 0}, {"$10000", 0}, {"12A", 0},  {"$", 0},      {"-", 0},
        {"", 0},          {"WORD", 0},        {"1 2", 0},   {"$G", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchNumber(Text(c.text)), c.number) << c.text;
}

TEST_F(SearchTest, TextMatchesAnywhereInADescriptionIgnoringCaseOfPlainLetters)
{
    Menu("A", {"Spreadsheet", "Word Processor", "Games"});
    Menu("B", {});
    Menu("C", {"Paint", "MS-WORD 5"});
    StartOn(1, 1);

    struct Step
    {
        int menu;
        int entry;
    };
    constexpr Step steps[] = {{1, 2}, {3, 2}, {1, 2}};   // the empty menu B is passed over
    for (const Step& s : steps) {
        SearchMenus(Text("WORD"));
        EXPECT_EQ(CurrentMenu(), s.menu);
        EXPECT_EQ(CurrentEntry(), s.entry);
        EXPECT_EQ(shared.menuTitle, Text(std::string(1, static_cast<char>('A' + s.menu - 1))));
    }
}

TEST_F(SearchTest, NumbersFindTheEntryOfThatNumberUnlessADescriptionComesFirst)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> first;
        int menu;
        int entry;
    };
    const Case cases[] = {
        {"current menu too short", {"One", "Two", "Three"}, 2, 5},
        {"a description holds the digit", {"One", "Route 5", "Three"}, 1, 2},
        {"the current menu has entry 5", {"One", "Two", "Three", "Four", "Fifth"}, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAllState();
        ResetConsole();
        MapDrive('C', directory.c_str());
        Menu("A", c.first);
        Menu("B", {"a", "b", "c", "d", "e", "f"});
        StartOn(1, 1);
        SearchMenus(Text("5"));
        EXPECT_EQ(CurrentMenu(), c.menu);
        EXPECT_EQ(CurrentEntry(), c.entry);
    }
}

TEST_F(SearchTest, TheLoneMatchIsFoundAgainAfterAFullLap)
{
    Menu("A", {"Alpha", "Beta"});
    Menu("B", {"Gamma"});
    StartOn(1, 1);
    shared.tagged[2] = true;
    SearchMenus(Text("ALPHA"));
    EXPECT_EQ(CurrentMenu(), 1);
    EXPECT_EQ(CurrentEntry(), 1);
    // The lap went through menu B and loaded A afresh.
    EXPECT_FALSE(shared.tagged[2]);
}

TEST_F(SearchTest, NothingFoundLeavesTheStartingEntryCurrent)
{
    Menu("A", {"Alpha", "Beta", "Delta"});
    Menu("B", {"Gamma"});
    StartOn(1, 2);
    SearchMenus(Text("OMEGA"));
    EXPECT_EQ(CurrentMenu(), 1);
    EXPECT_EQ(CurrentEntry(), 2);
    EXPECT_EQ(shared.menuTitle, Text("A"));
}

TEST_F(SearchTest, TheWalkWrapsFromTheLastMenuToTheFirst)
{
    Menu("A", {"Target", "Other"});
    Menu("B", {"x"});
    Menu("C", {"Target too", "y", "z"});
    StartOn(3, 3);
    SearchMenus(Text("TARGET"));
    EXPECT_EQ(CurrentMenu(), 1);
    EXPECT_EQ(CurrentEntry(), 1);
}

TEST_F(SearchTest, OnlyTheLettersAToZAreMadeUpperCase)
{
    Menu("A", {"First", "Caf\x82 menu", "Last"});   // 82h: e acute; its capital is 90h
    StartOn(1, 1);
    SearchMenus(Text("CAF\x90"));
    EXPECT_EQ(CurrentEntry(), 1);
    SearchMenus(Text("CAF\x82"));
    EXPECT_EQ(CurrentEntry(), 2);
}

// The walk leaves no trace once it ends, so it is stopped on its way: an empty
// menu file ends the program while the box still shows the last comparison.
TEST_F(SearchTest, TheMessageBoxShowsTheMenuAndTheLineBeingCompared)
{
    WriteNumberedMenu("ALPHABET", 2);
    WriteNumberedMenu("B", 12);
    WriteHostFile(directory + "/C.MNU", "");
    host.Keys("q{Enter}");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_EQ(run.output.rfind("Runtime error 100 at", 0), 0u) << run.output;

    const ScreenPicture& screen = run.screen;
    EXPECT_EQ(screen.Text(10, 20, 59), "\xC9" + std::string(38, '\xCD') + "\xBB");
    EXPECT_EQ(screen.Text(15, 20, 59), "\xC8" + std::string(38, '\xCD') + "\xBC");
    EXPECT_EQ(screen.Text(11, 20, 59), "\xBA    Searching..." + std::string(22, ' ') + "\xBA");
    // The longer name of the first menu is gone; the line number stands right-aligned.
    EXPECT_EQ(screen.Text(13, 20, 59), "\xBA    MENU: B" + std::string(15, ' ') + "LINE:  12   \xBA");
    for (int column = 20; column <= 59; ++column)
        EXPECT_EQ(screen.Attr(column, 13), 0x4F) << "column " << column;
}

TEST_F(SearchTest, PlaceCursorsScrollsBothLists)
{
    for (int n = 1; n <= 30; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "M%02d", n);
        WriteNumberedMenu(name, 25);
    }
    StartOn(1, 1);
    struct Case
    {
        int menu, entry, catalogueRow, catalogueTop, entryRow, entryTop;
    };
    constexpr Case cases[] = {
        {30, 25, 24, 6, 19, 6},
        {29, 24, 23, 6, 18, 6},
        {2, 2, 1, 1, 1, 1},
        {1, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        PlaceCursors(c.menu, c.entry);
        EXPECT_EQ(shared.catalogueRow, c.catalogueRow) << c.menu;
        EXPECT_EQ(shared.catalogueTop, c.catalogueTop) << c.menu;
        EXPECT_EQ(shared.entryRow, c.entryRow) << c.entry;
        EXPECT_EQ(shared.entryTop, c.entryTop) << c.entry;
    }
}

TEST_F(SearchTest, ATypedLetterOpensThePromptWithThatLetter)
{
    Menu("A", {"Spreadsheet", "Word Processor"});
    host.Keys("w");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    EXPECT_EQ(run.screen.Text(24, 57, 78), "Find> w" + std::string(15, ' '));
    EXPECT_EQ(run.screen.Attr(57, 24), 0x74);
    EXPECT_EQ(run.screen.Attr(61, 24), 0x74);
    EXPECT_EQ(run.screen.Attr(63, 24), 0x70);
    EXPECT_EQ(run.screen.Attr(78, 24), 0x70);
}

// Only a key that is text opens the prompt: a control key on the main screen
// or in editing mode does nothing there, and the prompt does not open.
TEST_F(SearchTest, OnlyAPrintableKeyOpensThePrompt)
{
    Menu("A", {"Spreadsheet", "Word Processor"});
    struct Case
    {
        const char* keys;
        bool opens;
    };
    constexpr Case cases[] = {
        {"{Ctrl-A}", false},     {"{Ctrl-B}", false}, {"{Ctrl-D}", false},
        {"{Ctrl-G}", false},     {"{Ctrl-Z}", false}, {"\t", false},
        {"{Backspace}", false},  {"\x7F", false},     {"{F3}{Ctrl-A}", false},
        {"{F3}{Ctrl-Z}", false}, {"w", true},         {" ", true},
        {"\x84", true},          {"{F3}w", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NewHost();
        host.Keys(c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.screen.Text(24, 57, 61) == "Find>", c.opens) << run.screen.Text(24, 57, 78);
    }
}

TEST_F(SearchTest, PromptKeysSearchAgainAndCancel)
{
    Menu("A", {"Spreadsheet", "Word Processor", "Other"});
    Menu("B", {"Lotus", "MS-WORD 5"});
    struct Case
    {
        const char* keys;
        int row;
        int slot;
        bool promptOpen;
        const char* field;
    };
    constexpr Case cases[] = {
        {"w{Enter}", 5, 1, false, ""},
        {"w{Enter}{F2}", 5, 2, false, ""},
        {"{F2}", 4, 1, false, ""},   // no search yet
        {"w{Esc}", 4, 1, false, ""},
        {"w{Backspace}{Enter}", 4, 1, false, ""},      // an empty text searches nothing
        {"w{Backspace}   {Enter}", 4, 1, false, ""},   // nor does a text of spaces
        {"{S-F2}   {Enter}{F2}", 4, 1, false, ""},     // and leaves no search text
        {"  word  {Enter}", 5, 1, false, ""},          // trimmed and upper-cased
        {"w{Esc}{F2}", 5, 1, false, ""},               // the letter kept from before the Escape
        {"w{Esc}{S-F2}", 4, 1, true, "w"},             // shown as it was typed
        {"w{Enter}{S-F2}", 5, 1, true, "W"},
        {"w{Enter}{S-F2}{Enter}", 5, 2, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NewHost();
        host.Keys(c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(HighlightedRow(run.screen), c.row);
        EXPECT_EQ(HighlightedSlot(run.screen), c.slot);
        if (c.promptOpen)
            EXPECT_EQ(run.screen.Text(24, 57, 63 + static_cast<int>(std::strlen(c.field)) - 1),
                      std::string("Find>") + " " + c.field);
        else {
            // Gone: erased in light grey, or the frame redrawn after a search.
            EXPECT_EQ(run.screen.Text(24, 57, 78), std::string(22, ' '));
            EXPECT_NE(run.screen.Attr(57, 24), 0x74);
        }
    }
}

TEST_F(SearchTest, NoPromptInAnEmptyMenu)
{
    Menu("A", {});
    host.Keys("w");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.screen.Text(24, 57, 78), std::string(22, ' '));
}

TEST_F(SearchTest, ASlowSearchShowsItsBoxAndCountsBeforeItEnds)
{
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"})
        WriteNumberedMenu(name, 30, std::string("Entry of ") + name);
    StartOn(1, 1);
    // The main screen was shown when the program last looked for input.
    host.Pause(20).MouseTo(1, 1);
    while (host.PresentCount() == 0)
        AllowInterrupts();
    // Every DOS call takes 10 ms, as on a slow disk: a lap over twelve menus takes a
    // while, even read a block at a time.
    host.SlowDosCalls(10000);
    std::vector<std::string> linesShown;
    std::vector<std::int64_t> shownAtMs;
    host.afterPresent = [&] {
        if (host.Row(11).find("Searching...") != std::string::npos) {
            linesShown.push_back(host.Row(13));
            shownAtMs.push_back(host.NowMs());
        }
    };
    const std::int64_t started = host.NowMs();
    SearchMenus(Text("NOT THERE"));
    host.afterPresent = nullptr;
    const std::int64_t took = host.NowMs() - started;
    ASSERT_GT(took, 300) << "the search was not slow";
    // Pictures all through the work, never sooner than 50 ms apart, each with the
    // box and its counts.
    ASSERT_GE(linesShown.size(), static_cast<std::size_t>(took / 100));
    std::int64_t last = started;
    for (std::size_t i = 0; i < shownAtMs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "picture " << i << " at " << shownAtMs[i] - started << " ms");
        EXPECT_GE(shownAtMs[i] - last, 50);
        last = shownAtMs[i];
        EXPECT_NE(linesShown[i].find("MENU:"), std::string::npos) << linesShown[i];
        EXPECT_NE(linesShown[i].find("LINE:"), std::string::npos) << linesShown[i];
    }
    // The counts move on from picture to picture.
    EXPECT_NE(linesShown.front(), linesShown.back());
}

}   // namespace
