// Editing mode as the user meets it: the whole program in a child process, keys
// and mouse in, the final screen, the tones and the files out.
#include "editing/editing_mode.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

constexpr int tagColumn = listFirstColumn + 4;   // after the number and the dash
constexpr std::uint8_t bannerAttr = 0xCE;        // blinking yellow on red
constexpr std::uint8_t helpAttr = 0x1F;          // white on blue

// Each test queues keys, mouse moves and pauses on the host, runs the shell, and then judges only
// the final screen, the exit code, the tones and the files. The two helpers turn a final screen
// into values that a table of cases can hold.
class EditingModeTest : public ShellTest
{
protected:
    // The entries whose list rows show the tag mark, as a string of '1' and '.'.
    static std::string TagMarks(const ScreenPicture& screen, int rows)
    {
        // Rows count from 1 at the top of the list. A row past the menu's last entry carries no
        // mark and adds a '.', so a caller may ask for four rows of an empty menu and get "....".
        std::string marks;
        for (int row = 1; row <= rows; ++row)
            marks += screen.Char(tagColumn, ListScreenRow(row)) == 0x04 ? '1' : '.';
        return marks;
    }

    // Text and colour must both match. The fourteen characters of " EDITING MODE " fill
    // bannerColumn to bannerColumn + 13, and a single cell with another attribute counts as no
    // banner.
    static bool ShowsBanner(const ScreenPicture& screen)
    {
        if (screen.Text(bannerRow, bannerColumn, bannerColumn + 13) != " EDITING MODE ")
            return false;
        for (int column = bannerColumn; column <= bannerColumn + 13; ++column)
            if (screen.Attr(column, bannerRow) != bannerAttr)
                return false;
        return true;
    }
};

TEST_F(EditingModeTest, F3OrEditEntersUnderABannerDrawnAgainAfterEveryRedraw)
{
    // Two menus are needed so that "+" has a next one to load.
    WriteNumberedMenu("ONE", 3);
    WriteNumberedMenu("TWO", 4);
    struct Case
    {
        const char* name;
        const char* keys;
        bool clickEdit;
    };
    // Each case ends in editing mode after something that redraws the screen or enters it another
    // way. The click case has no keys, because the click itself is what enters.
    constexpr Case cases[] = {
        {"F3", "{F3}", false},
        {"a click on Edit", "", true},
        {"after the next menu", "{F3}+", false},
        {"after the help", "{F3}{F1}{Esc}", false},
        {"after a search", "{F3}{S-F2}Entry 2{Enter}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host starts with an empty script, while the menu files written before the loop
        // stay in the directory for every case.
        NewHost();
        host.Pause(startUpMs);
        if (c.clickEdit)
            host.Click(editButtonColumn + 2, buttonRow);
        host.Type(c.keys);
        const ProgramRun run = RunShellWith();
        // This exit code means that the script ran out while the program was still running. A
        // program that had quit or launched something would end with another code.
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_TRUE(ShowsBanner(run.screen)) << run.screen.Text(bannerRow);
    }
}

TEST_F(EditingModeTest, CtrlTAndCtrlUTagTheHighlightedEntryAndStepOn)
{
    WriteNumberedMenu("MAIN", 4);
    WriteNumberedMenu("NONE", 0);
    struct Case
    {
        const char* menu;
        const char* keys;
        const char* marks;
        int highlightRow;
    };
    // In the second case the two Ctrl-T tag entries 1 and 2 and leave the bar on 3. Up returns it
    // to 2, and Ctrl-U clears that tag and steps to 3 again, so the marks are "1..." with the bar
    // on row 3. In the menu without entries the same keys must do nothing, and a highlightRow of 0
    // stands for no bar at all.
    constexpr Case cases[] = {
        {"MAIN", "{Ctrl-T}", "1...", 2},
        {"MAIN", "{Ctrl-T}{Ctrl-T}{Up}{Ctrl-U}", "1...", 3},
        {"MAIN", "{End}{Ctrl-T}", "...1", 4},   // the last one: the highlight stays
        {"MAIN", "{End}{Ctrl-T}{Ctrl-T}", "...1", 4},
        {"MAIN", "{Down}{Ctrl-U}", "....", 3},
        {"NONE", "{Ctrl-T}{Ctrl-U}{Down}", "....", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + c.keys);
        NewHost();
        host.Type(std::string("{F3}") + c.keys);
        const ProgramRun run = RunShellWith({c.menu});
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(TagMarks(run.screen, 4), c.marks);
        // The 0 is compared as it is, because ListScreenRow would turn it into a real screen row
        // and the check for a missing bar would fail.
        EXPECT_EQ(HighlightedRow(run.screen), c.highlightRow == 0 ? 0 : ListScreenRow(c.highlightRow));
        EXPECT_TRUE(ShowsBanner(run.screen));
    }
}

TEST_F(EditingModeTest, TheTagMarkIsLightRedOnTheLineBackground)
{
    WriteNumberedMenu("MAIN", 3);
    // The keys leave three kinds of row to compare: entry 1 tagged, entry 2 tagged and under the
    // bar, entry 3 neither.
    host.Keys("{F3}{Ctrl-T}{Ctrl-T}{Up}");
    const ProgramRun run = RunShellWith();
    // The low digit C is the light red of the mark and the high digit is the background of the
    // line: 0 on a plain row, 3 under the bar. Tagging must change only the foreground.
    EXPECT_EQ(run.screen.Attr(tagColumn, ListScreenRow(1)), 0x0C);
    EXPECT_EQ(run.screen.Attr(tagColumn, ListScreenRow(2)), 0x3C);   // the highlighted one
    EXPECT_EQ(run.screen.Char(tagColumn, ListScreenRow(3)), ' ');
}

TEST_F(EditingModeTest, DraggingWithTheMiddleButtonTagsAndWithTheRightUntagsEveryRowPassed)
{
    WriteNumberedMenu("MAIN", 6);
    constexpr int column = 20;
    // Buttons held while the pointer walks down rows from..to, a few passes on each.
    auto drag = [this](std::uint8_t buttons, int from, int to) {
        // The pointer is placed before the button goes down, so the press itself falls on the
        // first row of the drag and not on wherever the pointer was before.
        host.MouseTo(column, ListScreenRow(from)).Buttons(buttons);
        for (int row = from; row <= to; ++row)
            host.MouseTo(column, ListScreenRow(row)).Pause(100);
        // The pause after the release separates this drag from the next one, which may use other
        // buttons.
        host.Buttons(0).Pause(50);
    };
    struct Case
    {
        const char* name;
        std::uint8_t first;
        std::uint8_t second;
        const char* marks;
    };
    // The button values are bits: 2 is right, 4 is middle, and 6 is both together. Each second
    // drag starts from the marks ".1111.", so right over 3 and 4 leaves ".1..1.". With both held
    // over row 2 the result is "..111.", which means that untagging wins over tagging.
    constexpr Case cases[] = {
        {"middle over 2 to 5", 4, 0, ".1111."},
        {"then right over 3 and 4", 4, 2, ".1..1."},
        {"then both over 2", 4, 6, "..111."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        host.Keys("{F3}").Pause(startUpMs);
        // The first drag is the same in every case; a second value of 0 means that no other drag
        // follows.
        drag(c.first, 2, 5);
        if (c.second == 2)
            drag(2, 3, 4);
        if (c.second == 6)
            drag(6, 2, 2);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(TagMarks(run.screen, 6), c.marks);
        // The bar follows the pointer with either button, so it ends on the last row of the last
        // drag: 5, 4 or 2.
        EXPECT_EQ(HighlightedRow(run.screen), ListScreenRow(c.second == 6 ? 2 : c.second == 2 ? 4 : 5));
    }
}

// A scroll arrow held down steps once at the press, again 400 ms later, then
// every click delay (30 ms) while the button stays down; the virtual clock
// makes the count exact.
TEST_F(EditingModeTest, AHeldScrollArrowStepsAtAPaceAHandCanFollow)
{
    struct Case
    {
        const char* name;
        std::vector<int> holdsMs;
        int steps;
    };
    // Steps are one for the press plus the repeats that fit into the hold. Holding for 2000 ms
    // gives repeats at 400, 430, ... 1990, which are 54, and with the press 55. In the two-click
    // case the button is released in between, so each press steps at once and no repeat is
    // reached.
    const Case cases[] = {
        {"a click", {50}, 1},
        {"held short of the first repeat", {390}, 1},
        {"two clicks in a row", {50, 50}, 2},
        // the press, then at 400, 430, ... 970
        {"held for a second", {1000}, 21},
        {"held for two seconds", {2000}, 55},
    };
    // The count must stay above the largest number of steps plus one. The longest hold ends on
    // item 56, so 60 items keep the end of the list from cutting the count short.
    constexpr int menuCount = 60;
    for (const bool catalogue : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (catalogue ? "catalogue: " : "entry list: ") << c.name);
            // The directory is emptied for each case, since a menu left by an earlier one would
            // add to the catalogue and shift the positions that are counted.
            std::filesystem::remove_all(directory);
            std::filesystem::create_directories(directory);
            if (catalogue)
                for (int n = 1; n <= menuCount; ++n)
                    WriteNumberedMenu("M" + std::to_string(100 + n), 1);
            else
                WriteNumberedMenu("MAIN", menuCount);
            NewHost();
            host.Keys("{F3}").Pause(startUpMs);
            // The same holds are tried on both bottom arrows: the right bar steps through the
            // menus, the left one through the entries of one menu.
            const int column = catalogue ? rightScrollBarColumn : leftScrollBarColumn;
            const int row = catalogue ? rightScrollBarBottomRow : listBottomRow;
            for (const int holdMs : c.holdsMs)
                host.MouseTo(column, row).Buttons(1).Pause(holdMs).Buttons(0).Pause(100);
            host.MouseTo(30, 24).Pause(100);
            const ProgramRun run = RunShellWith();
            // Both lists start on their first item, so the result is the item number steps + 1.
            // For 21 steps the catalogue shows "M122 title", as its names start at M101, and the
            // entry list shows " 22", padded to the three columns of the number.
            if (catalogue)
                EXPECT_EQ(Title(run.screen).substr(0, 10), "M" + std::to_string(101 + c.steps) + " title");
            else
                EXPECT_EQ(run.screen.Text(HighlightedRow(run.screen), listFirstColumn, listFirstColumn + 2),
                          (c.steps + 1 < 10 ? "  " : " ") + std::to_string(c.steps + 1));
        }
    }
}

TEST_F(EditingModeTest, TheCatalogueAndTheMenuKeysClearEveryTag)
{
    WriteNumberedMenu("ONE", 3);
    WriteNumberedMenu("TWO", 3);
    struct Case
    {
        const char* name;
        bool click;
        int column;
        int row;
        const char* keys;
        int slot;
    };
    // The first two cases load no other menu, and the tags must go all the same. With only two
    // menus the bottom catalogue row is an empty slot. In the last case "+" loads TWO and "-"
    // returns to ONE, whose tags must not come back with it.
    constexpr Case cases[] = {
        {"a click on an empty slot", true, catalogueFirstColumn + 3, catalogueBottomRow, "", 1},
        {"a click on the catalogue heading", true, catalogueFirstColumn, catalogueHeadingRow, "", 1},
        {"a click on the other menu", true, catalogueFirstColumn + 3, catalogueTopRow + 1, "", 2},
        {"+ and -", false, 0, 0, "+-", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        // Entries 1 and 2 of ONE are tagged before the catalogue or the keys are used, so there is
        // something to clear.
        host.Keys("{F3}{Ctrl-T}{Ctrl-T}").Pause(startUpMs);
        if (c.click)
            host.Click(c.column, c.row);
        host.Keys(c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(TagMarks(run.screen, 3), "...");
        EXPECT_EQ(HighlightedSlot(run.screen), c.slot);
        EXPECT_TRUE(ShowsBanner(run.screen));
    }
}

TEST_F(EditingModeTest, EnterOnlyBeepsAndExecuteDoesNothing)
{
    WriteNumberedMenu("MAIN", 3);
    host.Keys("{F3}{Down}{Enter}").Pause(startUpMs).Click(executeButtonColumn + 3, buttonRow);
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    // The count covers both actions: one tone from Enter, and none added by the click on Execute.
    EXPECT_EQ(run.TonesOf(500), 1);
    // RN.BAT is the file a launch writes, so its absence shows that neither action launched the
    // entry.
    EXPECT_FALSE(HostFileExists("RN.BAT"));
    EXPECT_EQ(HighlightedRow(run.screen), ListScreenRow(2));
    EXPECT_TRUE(ShowsBanner(run.screen));
}

TEST_F(EditingModeTest, SearchKeys)
{
    WriteMenu("MAIN", "Main", {{"Alpha", 0}, {"Beta", 0}, {"Gamma", 0}});
    struct Case
    {
        const char* keys;
        bool prompt;
        int highlightRow;
    };
    // The bar stays on row 1 while the prompt is open and moves only when Enter runs the search;
    // "gam" finds "Gamma" in spite of the capital. In the last case Home takes the bar back to row
    // 1, so F2 must have kept the text to reach row 3 again.
    constexpr Case cases[] = {
        {"{F3}{F2}", false, 1},                                                 // no search text yet
        {"{F3}{S-F2}", true, 1},      {"{F3}g", true, 1},                       // a letter opens the prompt with it
        {"{F3}gam{Enter}", false, 3}, {"{F3}gam{Enter}{Home}{F2}", false, 3},   // search again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NewHost();
        host.Type(c.keys);
        const ProgramRun run = RunShellWith();
        // The comparison gives true or false for the prompt being on the screen, so one line
        // checks both the cases that expect it and those that don't.
        EXPECT_EQ(run.screen.Text(24, 57, 61) == "Find>", c.prompt);
        EXPECT_EQ(HighlightedRow(run.screen), ListScreenRow(c.highlightRow));
    }
}

TEST_F(EditingModeTest, LeavingClearsTagsAndTheBannerAndEnteringAgainShowsNoTags)
{
    WriteNumberedMenu("MAIN", 3);
    struct Case
    {
        const char* name;
        const char* keys;
        bool quitClick;
        bool inEditing;
    };
    constexpr Case cases[] = {
        {"Escape", "{F3}{Ctrl-T}{Ctrl-T}{Esc}", false, false},
        {"Quit", "{F3}{Ctrl-T}{Ctrl-T}", true, false},
        {"Escape and F3", "{F3}{Ctrl-T}{Ctrl-T}{Esc}{F3}", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        host.Type(c.keys).Pause(startUpMs);
        if (c.quitClick)
            host.Click(quitButtonColumn + 2, buttonRow);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);   // the main menu did not quit
        EXPECT_EQ(TagMarks(run.screen, 3), "...");
        EXPECT_EQ(ShowsBanner(run.screen), c.inEditing);
        // The two Ctrl-T moved the bar to row 3. Leaving clears the tags but not the position, and
        // entering again keeps it too.
        EXPECT_EQ(HighlightedRow(run.screen), ListScreenRow(3));
        EXPECT_FALSE(HostFileExists("RN.BAT"));
    }
}

TEST_F(EditingModeTest, HelpShowsTheEditingKeysCellByCellUntilEscape)
{
    WriteNumberedMenu("MAIN", 3);
    // Enter and Down come while the help is open and must not close it.
    host.Keys("{F3}{F1}{Enter}{Down}");
    ProgramRun run = RunShellWith();
    // Some strings are split after \xAF because a hexadecimal escape takes in every hex digit that
    // follows. The E of "Edit" or "Execute" would become part of the character code if it stood in
    // the same literal.
    const char* const lines[] = {
        " Help Mode: ",
        "",
        "  Special Keys:         Mouse:  Functions:",
        "",
        "             F1         \xAFHelp\xAE  Help Mode.",
        "             F2       \xAFSearch\xAE  Search Again.",
        "             F3         \xAF"
        "Edit\xAE  Enter Editing Mode.",
        "                 Point & Click  Load A Specific Menu.",
        "                   Left Button  Move Highlight Bar.",
        "             ^T  Middle Button  Move Highlight Bar and Tag.",
        "             ^U   Right Button  Move Highlight Bar and Un-tag.",
        "         Escape         \xAFQuit\xAE  Exit Editing Mode.",
        "          Enter      \xAF"
        "Execute\xAE  Execute A Program.",
        "",
        "              -   Scroll Bar \x18  Load Last Menu.",
        "              +   Scroll Bar \x19  Load Next Menu.",
        "             Up   Scroll Bar \x18  Move Highlight Bar Up.",
        "           Down   Scroll Bar \x19  Move Highlight Bar Down.",
    };
    for (int i = 0; i < 18; ++i) {
        const int row = 3 + i;
        SCOPED_TRACE(row);
        std::string expected = lines[i];
        // Padding to 74 characters fills columns 5 to 78, so leftovers of the screen beneath would
        // show up as a difference.
        expected.resize(74, ' ');
        EXPECT_EQ(run.screen.Text(row, 5, 78), expected);
        for (int column = 2; column <= 78; ++column)
            ASSERT_EQ(run.screen.Attr(column, row), helpAttr) << column;
    }
    EXPECT_EQ(run.screen.Text(24, 1, 8), "\xBA\xDB\xAFQuit\xAE");

    // Once Escape has closed the help, Down reaches the list again and moves the bar to row 2.
    NewHost();
    host.Keys("{F3}{F1}{Esc}{Down}");
    run = RunShellWith();
    EXPECT_TRUE(ShowsBanner(run.screen));
    EXPECT_EQ(HighlightedRow(run.screen), ListScreenRow(2));
}

// Some network file systems have no locks. Without the lock two shells' writes
// would mix, so nothing is changed there: editing says so in a box before
// anything is typed, and the menus are browsed and launched as anywhere.
TEST_F(EditingModeTest, WhereTheFileSystemRefusesLocksEditingSaysSoAndBrowsingAndLaunchingGoOn)
{
    StoreBytes store;
    // Both entries share one process, so only the name of the entry can tell which of them was
    // launched.
    const auto process = store.Add({" true"});
    WriteMenu("MAIN", "Main title", {{"First", process}, {"Second", process}});
    WriteStore(store);
    const std::string menuBytes = HostFile("MAIN.MNU");
    // These are two error codes with which a system can refuse a lock; the program must treat both
    // alike.
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(error);
        // The launch further down leaves RN.BAT behind. Without this removal the second pass could
        // find the old file and succeed without a launch.
        std::filesystem::remove(directory + "/RN.BAT");
        NewHost();
        host.RefuseLocks(error);
        host.Pause(startUpMs).Type("{Down}{F3}");
        ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.screen.Text(12, 21, 58), "       Menus Cannot Be Changed        ");
        EXPECT_EQ(run.screen.Text(13, 21, 58), "         On This File System          ");
        EXPECT_FALSE(ShowsBanner(run.screen));

        // A key takes the box away: the main screen as it was, where Enter launches.
        NewHost();
        host.RefuseLocks(error);
        host.Pause(startUpMs).Type("{Down}{F3}x");
        run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.screen.Text(12).find("Menus Cannot Be Changed"), std::string::npos) << run.screen.Text(12);
        EXPECT_FALSE(ShowsBanner(run.screen));
        EXPECT_EQ(HighlightedRow(run.screen), listTopRow + 1);

        NewHost();
        host.RefuseLocks(error);
        // The x is spent on closing the box, so the Enter after it goes to the main screen. Down
        // had moved the bar before F3, which makes "Second" the entry launched.
        host.Pause(startUpMs).Type("{Down}{F3}x{Enter}");
        run = RunShellWith();
        // Here the program ends by itself after the launch, before the script is used up.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(HostFile("RN.BAT").rfind("@ECHO OFF\r\nECHO Loading Second\r\n", 0), 0u) << HostFile("RN.BAT");
        EXPECT_EQ(HostFile("MAIN.MNU"), menuBytes);

        // Locks that stop working while a title is typed: the save says so the
        // same way and writes nothing, and nothing halts.
        NewHost();
        // The ten backspaces delete "Main title", which is ten characters long, before the new
        // title is typed.
        host.Pause(startUpMs).Type("{F3}{F3}{F1}" + std::string(10, '\b') + "Hello");
        // The refusal is queued as a step of the script. Locks therefore work while editing is
        // entered and the title typed, and fail only from the Enter that saves.
        host.Do([this, error] { host.RefuseLocks(error); });
        host.Type("{Enter}");
        run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.screen.Text(12, 21, 58), "       Menus Cannot Be Changed        ");
        EXPECT_EQ(HostFile("MAIN.MNU"), menuBytes);
        // The same run is repeated with one more key, since only the final screen of a run can be
        // examined: the run before shows the box, this one what lies behind it.
        NewHost();
        host.Pause(startUpMs).Type("{F3}{F3}{F1}" + std::string(10, '\b') + "Hello");
        host.Do([this, error] { host.RefuseLocks(error); });
        host.Type("{Enter}x");
        run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.screen.Text(12).find("Menus Cannot Be Changed"), std::string::npos) << run.screen.Text(12);
        // Closing the box leads back to the editing panel with its list of keys, not out to the
        // main screen.
        EXPECT_EQ(run.screen.Text(3, 3, 23), "F1 - Edit Menu Title.");
        EXPECT_EQ(HostFile("MAIN.MNU"), menuBytes);

        // Locks that stop working after the save asked (a shared lock and its
        // release) and before it takes its own: the same box, nothing written.
        NewHost();
        host.Pause(startUpMs).Type("{F3}{F3}{F1}" + std::string(10, '\b') + "Hello");
        // The first two lock calls succeed and the third is refused, so the failure falls between
        // the save's check and its own lock.
        host.Do([this, error] { host.RefuseLocksAfter(2, error); });
        host.Type("{Enter}");
        run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.output;
        EXPECT_EQ(run.screen.Text(12, 21, 58), "       Menus Cannot Be Changed        ");
        EXPECT_EQ(run.screen.Text(13, 21, 58), "         On This File System          ");
        EXPECT_EQ(HostFile("MAIN.MNU"), menuBytes);
        // Besides the unchanged menu, no working file of the abandoned save may remain in the
        // directory.
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

}   // namespace
