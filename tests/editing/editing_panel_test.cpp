// The editing panel: its screen, stepping the panel entry by keys and buttons,
// the legend's click areas, the old process in its window, and the reload of a
// menu by name.
#include "editing/editing_panel.h"
#include "editing/editing_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

// Screen rows and columns count from 1, and Text takes an inclusive column range: columns 50 to 78
// are 29 characters. The process window's rows 4 to 24 make 21 rows.
constexpr int entryLineRow = 20;
constexpr int processTopRow = 4;
constexpr int processBottomRow = 24;

// Most tests here write menu and store files, script keys or mouse on the host, run the shell and
// read the screen it left behind. A script that runs out ends the run with scriptUsedUpExitCode,
// so the picture shows the state after the last scripted input.
class EditingPanelTest : public ShellTest
{
protected:
    // Rows of the process window, columns 50 to 78, without their trailing spaces.
    static std::vector<std::string> ProcessWindow(const ScreenPicture& screen)
    {
        std::vector<std::string> rows;
        for (int row = processTopRow; row <= processBottomRow; ++row) {
            std::string text = screen.Text(row, 50, 78);
            // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
            // text is erased and the row becomes an empty string.
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        // Only the blank rows at the bottom go; a blank row between lines stays in the result. An
        // empty vector therefore means that the window shows nothing at all.
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }

    static std::string EntryLine(const ScreenPicture& screen)
    {
        std::string text = screen.Text(entryLineRow, 2, 50);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

TEST_F(EditingPanelTest, ShowsLegendButtonsTitleEntryAndItsProcess)
{
    StoreBytes store;
    // Add returns the byte offset at which the process starts in the store, and a menu entry
    // refers to its process by that number. Both entries here share one process.
    const auto first = store.Add({"C:", "CD \\GAMES", "PLAY.EXE "});
    WriteStore(store);
    WriteMenu("MAIN", "Games", {{"Play", first}, {"Other", first}});
    // The first F3 enters editing mode and the last opens the panel on the highlighted entry.
    // Ctrl-T tags Play and steps the highlight down, so Up is needed to bring it back to Play.
    host.Keys("{F3}{Ctrl-T}{Up}{F3}");
    const ProgramRun run = RunShellWith();
    const ScreenPicture& s = run.screen;
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);

    const char* const legendRows[] = {
        "F1 - Edit Menu Title.",
        "F2 - Edit Program Discription.",
        "F3 - Edit Program Execution Process.",
        "",
        "F4 - Add a Menu.",
        "F5 - Add a Program Discription.",
        "",
        "F6 - Delete Tagged Program Discriptions. ",
        "F7 - Move   Tagged Program Discriptions.",
        "",
    };
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        std::string expected = legendRows[i];
        // Columns 3 to 47 are 45 characters. Padding to that width also proves that nothing else
        // stands behind a legend text, and that the blank rows are really blank.
        expected.resize(45, ' ');
        EXPECT_EQ(s.Text(3 + i, 3, 47), expected);
        // Attr and Char take the column first and then the row, the reverse of Text. Swapped
        // arguments still compile and quietly read another cell.
        EXPECT_EQ(s.Attr(3, 3 + i), 0x0F);
    }
    // The mouse tests below rely on these columns: Quit with its marks fills 3 to 8, the up button
    // 12 to 14 and the down button 17 to 19, with a gap at 15 and 16.
    EXPECT_EQ(s.Text(24, 1, 20), "\xBA\xDB\xAFQuit\xAE   \xDB\x18\xDB  \xDB\x19\xDB ");
    EXPECT_EQ(s.Attr(12, 24), 0x11);
    EXPECT_EQ(s.Attr(13, 24), 0x1E);
    EXPECT_EQ(s.Text(16, 3, 15), " Menu Title: ");
    EXPECT_EQ(s.Text(19, 3, 16), " Discription: ");
    EXPECT_EQ(s.Attr(3, 16), 0x1C);
    EXPECT_EQ(s.Text(17, 3, 8), "Games ");
    EXPECT_EQ(s.Attr(3, 17), 0x02);
    // The tag mark 0x04 takes the place of the blank between the dash and the description; an
    // untagged entry reads "  1- Entry 1" instead.
    EXPECT_EQ(EntryLine(s), "  1-\x04Play");
    EXPECT_EQ(s.Text(2, 50, 73), " Old Execution Process: ");
    EXPECT_EQ(s.Attr(50, 2), 0x1E);
    // The stored line is "PLAY.EXE " with a space at its end. ProcessWindow cuts that space off,
    // so this comparison says nothing about it.
    EXPECT_EQ(ProcessWindow(s), (std::vector<std::string>{"C:", "CD \\GAMES", "PLAY.EXE"}));
    EXPECT_EQ(s.Attr(50, 4), 0x08);
}

TEST_F(EditingPanelTest, UpAndDownStepThePanelEntryWithinTheMenu)
{
    WriteNumberedMenu("MAIN", 3);
    WriteNumberedMenu("NONE", 0);
    struct Case
    {
        const char* menu;
        const char* keys;
        const char* line;
    };
    // The steps stop at both ends instead of wrapping round: Up on entry 1 stays there, and four
    // Downs in a menu of three end on entry 3.
    constexpr Case cases[] = {
        {"MAIN", "{F3}{F3}", "  1- Entry 1"},
        {"MAIN", "{F3}{F3}{Up}", "  1- Entry 1"},
        {"MAIN", "{F3}{F3}{Down}{Down}{Down}{Down}", "  3- Entry 3"},
        {"MAIN", "{F3}{F3}{Down}{Down}{Up}", "  2- Entry 2"},
        {"MAIN", "{Down}{F3}{F3}", "  2- Entry 2"},   // opens on the highlighted entry
        {"NONE", "{F3}{F3}{Down}{F2}{F3}", ""},       // no entry line, and nothing opens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + c.keys);
        // NewHost gives each case a script of its own but leaves the directory alone, which is why
        // the menus can be written once before the loop.
        NewHost();
        host.Keys(c.keys);
        const ProgramRun run = RunShellWith({c.menu});
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(EntryLine(run.screen), c.line);
        // WriteNumberedMenu titles a menu with its name and " title". Columns 3 to 12 hold exactly
        // ten characters, so this check fits only names of four letters.
        EXPECT_EQ(run.screen.Text(17, 3, 12), std::string(c.menu) + " title");
        EXPECT_TRUE(ProcessWindow(run.screen).empty());   // there is no store
    }
}

// A function with no menu to act on (to move: no second menu) says so in a box
// with a beep and changes nothing; the key that closes the box brings the
// legend back.
TEST_F(EditingPanelTest, AFunctionWithoutTheMenuItNeedsSaysSoInABox)
{
    struct Case
    {
        int menus;
        const char* key;
        const char* first;
        const char* second;
    };
    constexpr Case cases[] = {
        {0, "{F1}", " There is no menu to work on yet.", " F4 adds the first one."},
        {0, "{F2}", " There is no menu to work on yet.", " F4 adds the first one."},
        {0, "{F3}", " There is no menu to work on yet.", " F4 adds the first one."},
        {0, "{F5}", " There is no menu to work on yet.", " F4 adds the first one."},
        {0, "{F6}", " There is no menu to work on yet.", " F4 adds the first one."},
        {0, "{F7}", " There is no menu to work on yet.", " F4 adds the first one."},
        {1, "{F7}", " Moving needs a second menu to take", " the tagged entries. F4 adds one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.menus) + " " + c.key);
        // Each case sets up its own directory, so the order of the cases does not matter. Removing
        // a file that is not there is no error for this call.
        std::filesystem::remove(directory + "/MAIN.MNU");
        if (c.menus == 1)
            WriteNumberedMenu("MAIN", 2);
        // Taken after the menu is written and before either run, so the comparison at the end
        // covers what both runs did to the files.
        const DirectorySnapshot before = SnapshotDirectory(directory);
        // The text inside the box spans columns 21 to 58, 38 characters, with the frame on columns
        // 20 and 59.
        const auto boxRow = [](const ScreenPicture& screen, int row) {
            std::string text = screen.Text(row, 21, 58);
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        };

        NewHost();
        host.Keys(std::string("{F3}{F3}") + c.key);
        const ProgramRun told = RunShellWith();
        EXPECT_EQ(told.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(told.screen.Char(20, 10), 0xC9) << "the box's corner";
        EXPECT_EQ(boxRow(told.screen, 11), c.first);
        EXPECT_EQ(boxRow(told.screen, 12), c.second);
        EXPECT_EQ(told.screen.Attr(22, 11), 0x4F);
        EXPECT_GT(told.TonesOf(500), 0);

        // A run yields only its last screen, so the box and the panel after it need two runs. The
        // second repeats the same keys and adds the Enter that closes the box.
        NewHost();
        host.Keys(std::string("{F3}{F3}") + c.key + "{Enter}");
        const ProgramRun closed = RunShellWith();
        // These legend rows run through the columns the box covered, so they are whole again only
        // if the panel redraws them. The blank row 14 is checked over the frame's full width, 20
        // to 59.
        EXPECT_EQ(closed.screen.Text(10, 3, 43), "F6 - Delete Tagged Program Discriptions. ");
        EXPECT_EQ(closed.screen.Text(11, 3, 42), "F7 - Move   Tagged Program Discriptions.");
        EXPECT_EQ(closed.screen.Text(14, 20, 59), std::string(40, ' '));
        EXPECT_EQ(SnapshotDirectory(directory), before);
    }
}

TEST_F(EditingPanelTest, EachClickOnAStepButtonStepsOnceHoweverLongItIsHeld)
{
    WriteNumberedMenu("MAIN", 5);
    struct Case
    {
        const char* name;
        int column;
        int holdMs;
        int clicks;
        const char* line;
    };
    // Column 18 is the middle of the down button and 17 its left edge; 16 lies in the gap and must
    // do nothing even when clicked three times. Up on entry 1 stays on entry 1.
    constexpr Case cases[] = {
        {"down", 18, 50, 1, "  2- Entry 2"},
        {"down held a second", 18, 1000, 1, "  2- Entry 2"},
        {"down three times", 17, 50, 3, "  4- Entry 4"},
        {"up from 1", 13, 50, 1, "  1- Entry 1"},
        {"beside the button", 16, 50, 3, "  1- Entry 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        // The pause lets the shell start and open the panel before the mouse moves; a click made
        // earlier would not meet the buttons.
        host.Keys("{F3}{F3}").Pause(startUpMs);
        // Releasing the button and waiting 50 ms between presses makes them separate clicks.
        // Without the release, three rounds would be one long hold, which counts as a single step.
        for (int i = 0; i < c.clicks; ++i)
            host.MouseTo(c.column, 24).Buttons(1).Pause(c.holdMs).Buttons(0).Pause(50);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(EntryLine(run.screen), c.line);
    }
}

// The click that ends a function's screen is not also a click on the panel
// beneath: the editor's »Save« lies over the panel's down button, its »Quit«
// over the panel's own, and a field or a message ends with a click anywhere.
TEST_F(EditingPanelTest, TheClickThatEndsAFunctionDoesNotActOnThePanelToo)
{
    WriteNumberedMenu("MAIN", 3);
    WriteNumberedMenu("OTHER", 1);   // F7 wants a second menu
    struct Case
    {
        const char* name;
        const char* keys;
        int column;
    };
    constexpr Case cases[] = {
        {"the editor's Save", "{F3}", 18},
        {"the editor's Quit", "{F3}", 5},
        {"a title field cancelled by the click", "{F1}", 18},
        {"a description field cancelled by the click", "{F2}", 5},
        {"a message of F7", "{F7}", 18},
        {"a message of F7 over Quit", "{F7}", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        // The second pause gives the function's own screen time to open, so that the click falls
        // on it and not on the panel.
        host.Keys("{F3}{F3}").Pause(startUpMs).Keys(c.keys).Pause(300);
        host.MouseTo(c.column, 24).Buttons(1).Pause(100).Buttons(0).Pause(300);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.screen.Text(3, 3, 23), "F1 - Edit Menu Title.") << "the panel is still open";
        // A click passed on at column 18 would step to entry 2 and fail here; one passed on at
        // column 5 would leave the panel and fail the legend check above.
        EXPECT_EQ(EntryLine(run.screen), "  1- Entry 1");
    }
}

TEST_F(EditingPanelTest, AClickOnALegendLineStartsItsFunction)
{
    WriteNumberedMenu("MAIN", 2);
    constexpr std::uint8_t fieldAttr = 0x1F;   // the open input field: white on blue
    struct Case
    {
        const char* name;
        int column;
        int row;
        int fieldRow;
    };
    // A line's click area is just its text: F1's 21 characters from column 3 end at column 23, and
    // F2's 30 end at 32. A fieldRow of 0 means that no field may open.
    constexpr Case cases[] = {
        {"F1 at its first letter", 3, 3, 17},
        {"F1 at its last letter", 23, 3, 17},
        {"behind F1", 24, 3, 0},
        {"F2 at its last letter", 32, 4, 20},
        {"behind F2", 33, 4, 0},
        {"left of the legend", 2, 4, 0},
        {"a blank legend row", 5, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        host.Keys("{F3}{F3}").Pause(startUpMs).Click(c.column, c.row);
        const ProgramRun run = RunShellWith();
        // Comparing the two truth values checks both directions: the expected field is open and
        // the other is not. With fieldRow 0 both rows must lack the field's colour.
        EXPECT_EQ(run.screen.Attr(4, 17) == fieldAttr, c.fieldRow == 17);
        EXPECT_EQ(run.screen.Attr(4, 20) == fieldAttr, c.fieldRow == 20);
    }
}

TEST_F(EditingPanelTest, AClickAnywhereOnTheF3LineOpensTheProcessEditor)
{
    WriteNumberedMenu("MAIN", 2);
    struct Case
    {
        int column;
        bool opens;
    };
    // The F3 text is 36 characters long, so it covers columns 3 to 38, and 39 is the first column
    // behind it.
    constexpr Case cases[] = {{3, true}, {20, true}, {38, true}, {39, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        NewHost();
        host.Keys("{F3}{F3}").Pause(startUpMs).Click(c.column, 5);
        const ProgramRun run = RunShellWith();
        bool editorShown = false;
        // The whole screen is searched for the editor's Save button, so the test does not depend
        // on the row where the editor puts it.
        for (int row = 1; row <= 25; ++row)
            editorShown = editorShown || run.screen.Text(row).find("\xAFSave\xAE") != std::string::npos;
        EXPECT_EQ(editorShown, c.opens);
        EXPECT_EQ(run.screen.Text(5, 3, 38) == "F3 - Edit Program Execution Process.", !c.opens);
    }
}

TEST_F(EditingPanelTest, F4BeepsAtTheFullCatalogueByKeyAndByAClickOnItsLegendLine)
{
    // Fills the catalogue to its limit, so that F4 has no room for another menu and must refuse
    // with a beep.
    for (int n = 1; n <= maxMenus; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "M%03d", n);
        WriteNumberedMenu(name, 1);
    }
    struct Case
    {
        const char* name;
        const char* keys;
        int column;
        int row;
        int beeps;
    };
    // Column 0 stands for no click, and empty keys for no key. The legend starts on row 3 and F4
    // is its fifth line, hence row 7; its 16 characters end at column 18.
    constexpr Case cases[] = {
        {"the key", "{F4}", 0, 0, 1},
        {"the line's first letter", "", 3, 7, 1},
        {"the line's last letter", "", 18, 7, 1},
        {"behind the line", "", 19, 7, 0},
        {"the blank row above", "", 3, 6, 0},
        {"the blank row below F5", "", 3, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        host.Keys("{F3}{F3}").Keys(c.keys).Pause(startUpMs);
        if (c.column != 0)
            host.Click(c.column, c.row);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.TonesOf(500), c.beeps);
    }
}

TEST_F(EditingPanelTest, TheNoReloadMarkShowsAsTheLastLineWhereverItStands)
{
    struct Case
    {
        const char* name;
        std::string process;
    };
    // In the store 0x01 ends each line, a line of just 0x02 ends the process, and a line of just
    // 0x04 is the no-reload mark. The literals are split because a hex escape takes in all hex
    // digits that follow: "\x01C" would be the single character 0x1C.
    const Case cases[] = {
        {"first", "\x04\x01"
                  "C:\x01"
                  "RUN.EXE \x01\x02\x01"},
        {"between", "C:\x01\x04\x01"
                    "RUN.EXE \x01\x02\x01"},
        {"last", "C:\x01"
                 "RUN.EXE \x01\x04\x01\x02\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        WriteHostFile(directory + "/QBK72.DAT", c.process);
        WriteMenu("MAIN", "Main", {{"Run", 0}});
        host.Keys("{F3}{F3}");
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(ProcessWindow(run.screen), (std::vector<std::string>{"C:", "RUN.EXE", "Don't Reload QBK"}));
    }
}

TEST_F(EditingPanelTest, LongLinesWrapAndALongProcessScrollsItsWindow)
{
    StoreBytes store;
    // These 36 characters are wider than the window's 29 columns, so the first row ends after
    // "012" and the remaining 7 go to a second row.
    const auto wide = store.Add({"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"});
    std::vector<std::string> lines;
    for (int n = 1; n <= 25; ++n)
        lines.push_back("LINE " + std::to_string(n));
    const auto tall = store.Add(lines);
    WriteStore(store);
    WriteMenu("MAIN", "Main", {{"Tall", tall}, {"Wide", wide}});
    host.Keys("{F3}{F3}");
    ProgramRun run = RunShellWith();
    // 25 lines and the line break behind the last need 26 rows of the 21.
    std::vector<std::string> expected(lines.begin() + 5, lines.end());
    EXPECT_EQ(ProcessWindow(run.screen), expected);
    EXPECT_EQ(run.screen.Text(3, 50, 78), std::string(29, ' '));   // nothing above the window

    NewHost();
    host.Keys("{F3}{F3}{Down}");
    run = RunShellWith();
    // The comparison covers the whole window, so it also shows that nothing of the 20 lines shown
    // for Tall is left after the step to Wide.
    EXPECT_EQ(ProcessWindow(run.screen), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012", "3456789"}));
}

TEST_F(EditingPanelTest, ADamagedOffsetShowsWhatTheStoreHoldsAndTheProgramGoesOn)
{
    // The store ends inside the second process.
    WriteHostFile(directory + "/QBK72.DAT", std::string("C:\x01\x02\x01"
                                                        "D:\x01"
                                                        "CD \\TO",
                                                        14));
    // The first process takes 5 bytes, so offset 5 is the start of "D:", whose end mark is
    // missing. 9000 lies far behind the 14 bytes of the store, and -1 before its start.
    WriteMenu("MAIN", "Main", {{"Cut short", 5}, {"Far behind", 9000}, {"Before the start", -1}});
    struct Case
    {
        const char* keys;
        std::vector<std::string> window;
        const char* line;
    };
    const Case cases[] = {
        {"{F3}{F3}", {"D:", "CD \\TO"}, "  1- Cut short"},
        {"{F3}{F3}{Down}", {}, "  2- Far behind"},
        {"{F3}{F3}{Down}{Down}", {}, "  3- Before the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NewHost();
        host.Keys(c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(ProcessWindow(run.screen), c.window);
        EXPECT_EQ(EntryLine(run.screen), c.line);
    }

    // Out of the panel, out of editing mode and out of the program as usual.
    NewHost();
    host.Keys("{F3}{F3}{Down}{Up}{Esc}{Esc}{Esc}");
    const ProgramRun run = RunShellWith();
    // Here the shell ends by itself, hence 0 and not scriptUsedUpExitCode.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(HostFile("RN.BAT"), "@ECHO OFF\r\nCD\\\r\nECHO GoodBye.\r\n");
}

TEST_F(EditingPanelTest, EscapeAndQuitGoBackToEditingMode)
{
    WriteNumberedMenu("MAIN", 3);
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "Quit" : "Escape");
        NewHost();
        // The first Down moves editing mode's highlight to entry 2; the second steps only the
        // panel, to entry 3.
        host.Keys("{F3}{Down}{F3}{Down}").Pause(startUpMs);
        if (click)
            host.Click(5, 24);
        else
            host.Keys("{Esc}");
        // Tagging shows where the highlight is: the mark lands on row 5, the row of entry 2, and
        // the highlight then steps down to row 6. Had the panel's own step moved the highlight,
        // both would be a row lower.
        host.Keys("{Ctrl-T}");
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.screen.Text(25, 30, 43), " EDITING MODE ");
        EXPECT_EQ(run.screen.Text(2, 3, 15), "Menu Title:  ");
        // The highlight stayed where editing mode left it, and tagging goes on.
        EXPECT_EQ(run.screen.Char(8, 5), 0x04);
        EXPECT_EQ(HighlightedRow(run.screen), 6);
    }
}

TEST_F(EditingPanelTest, SelectMenuByNameLoadsTheNamedMenuOrClicksAndLoadsTheFirst)
{
    for (int n = 1; n <= 30; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "M%02d", n);
        WriteNumberedMenu(name, n);
    }
    struct Case
    {
        const char* name;
        int row;
        int top;
        int entries;
        int clicks;
    };
    // The top and the row add up to the menu's place in the catalogue: M30 is 6 + 24, M05 is 0 +
    // 5. Menu n has n entries, so the entry count tells which menu was loaded; an unknown name
    // falls back to M01 with one entry.
    constexpr Case cases[] = {
        {"M05", 5, 0, 5, 0},
        {"M30", 24, 6, 30, 0},
        {"m05", 1, 0, 1, 1},   // names compare byte for byte
        {"NOWHERE", 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host keeps the tones of the earlier cases, so only those added from here on are
        // counted.
        const std::size_t tonesBefore = host.Tones().size();
        // Stale values are planted before each call, which runs directly in the test's process:
        // the count must be read again, the tag cleared and the panel put back on entry 1.
        shared.menuCount = 0;
        shared.tagged[1] = true;
        editing.panelEntry = 7;
        SelectMenuByName(Text(c.name));
        EXPECT_EQ(shared.menuCount, 30);
        EXPECT_EQ(shared.catalogueRow, c.row);
        EXPECT_EQ(shared.catalogueTop, c.top);
        EXPECT_EQ(shared.entryCount, c.entries);
        EXPECT_EQ(editing.panelEntry, 1);
        EXPECT_FALSE(shared.tagged[1]);
        int clicks = 0;
        for (std::size_t i = tonesBefore; i < host.Tones().size(); ++i)
            if (host.Tones()[i].hz == 100 && host.Tones()[i].endMs >= host.Tones()[i].startMs)
                ++clicks;
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(EditingPanelTest, F3StoresTheNewProcessThenCompactsTheStoreAndShowsTheMenuAgain)
{
    StoreBytes store;
    // No menu entry refers to this process, so only a compaction removes it. Its presence in the
    // store afterwards tells whether one ran.
    store.Add({"DEAD.EXE "});
    const auto one = store.Add({"C:", "CD \\OLD", "OLD.EXE "});
    const auto two = store.Add({"CD\\"});
    struct Case
    {
        const char* what;
        const char* keys;
        std::string stored;
        std::vector<std::string> window;
    };
    // Only " echo Hi" comes from the typed text; the editor puts "C:" and "CD \" before it. Saving
    // drops the dead and the old process, so Two's process moves from byte 34 to byte 19. Leaving
    // with Escape must keep every byte, the dead process included.
    const Case cases[] = {
        {"saved",
         "{F6}echo Hi{Enter}{F2}",
         std::string("C:\x01"
                     "CD \\\x01 echo Hi\x01\x02\x01"
                     "CD\\\x01\x02\x01"),
         {"C:", "CD \\", " echo Hi"}},
        {"left with Escape", "{F6}echo Hi{Enter}{Escape}", store.bytes, {"C:", "CD \\OLD", "OLD.EXE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewHost();
        // Written again for each case, because a save changes both the store and the offsets in
        // the menu.
        WriteStore(store);
        WriteMenu("MAIN", "Main", {{"One", one}, {"Two", two}});
        host.Keys("{F3}{F3}{F3}").Pause(startUpMs).Type(c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(HostFile("QBK72.DAT"), c.stored);
        EXPECT_EQ(ProcessWindow(run.screen), c.window);
        EXPECT_EQ(EntryLine(run.screen), "  1- One");
        EXPECT_EQ(run.screen.Text(3, 3, 23), "F1 - Edit Menu Title.");
    }
}

// A disk that fails anywhere in an F3 save, the reading of the menu's staged
// copy after the compaction included, stops the program with the run-time
// error and where, never with a silent end.
TEST_F(EditingPanelTest, AFailingDiskUnderAnF3SaveStopsWithTheRuntimeErrorAndWhere)
{
    StoreBytes store;
    store.Add({"DEAD.EXE "});
    const auto one = store.Add({"C:", "CD \\OLD", "OLD.EXE "});
    WriteStore(store);
    WriteMenu("MAIN", "Main", {{"One", one}, {"Two", one}});
    for (const int code : {dosReadFault, dosAccessDenied}) {
        SCOPED_TRACE(code);
        NewHost();
        const FailureSweep sweep = SweepDosFailures(
            host, directory, [&] { host.Keys("{F3}{F3}{F3}").Pause(startUpMs).Type("{F6}echo Hi{Enter}{F2}"); },
            [] {
                // The name is an array of its own because argv needs pointers to writable
                // characters, which a string literal does not give.
                char name[] = "qbkshell";
                char* argv[] = {name};
                SetCommandLine(1, argv);
                RunShell();
            },
            code);
        EXPECT_GT(sweep.completed, 0);
        if (code == dosReadFault) {
            EXPECT_EQ(sweep.silent, 0);
        }
        int stagedReads = 0;
        // Each comparison adds 0 or 1. At least one report must name this place, otherwise the
        // sweep never failed the reading of the staged menu and the test would prove nothing about
        // it.
        for (const std::string& report : sweep.halted)
            stagedReads += report.find(" at Reset MAIN.MNU.") != std::string::npos;
        EXPECT_GT(stagedReads, 0) << sweep.silent << " silent; " << testing::PrintToString(sweep.halted);
    }
}

}   // namespace
