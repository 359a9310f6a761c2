// The main loop run as the whole program in a child: keys and clicks in, the
// screen, the exit code and RN.BAT out.
#include <gtest/gtest.h>

#include "menus/catalogue.h"
#include "menus/disk_view.h"
#include "shell/main_loop.h"
#include "support/shell_fixture.h"

namespace
{

using MainLoopTest = ShellTest;

TEST_F(MainLoopTest, KeysMoveTheHighlightAndScrollTheList)
{
    // The list shows 19 entries, on screen rows 4 to 22, so 25 entries do not fit and the view has
    // to scroll.
    WriteNumberedMenu("MAIN", 25);
    struct Case
    {
        const char* keys;
        int row;
        int firstShown;
    };
    // The highlighted entry is first + row - 4. {End} gives 7 + 22 - 4 = 25, the last one. {PgDn}
    // gives 2 + 22 - 4 = 20, a move of 19 from entry 1 that scrolls the view by one line.
    // {End}{Up} keeps 7 at the top, since entry 24 is already in view.
    constexpr Case cases[] = {
        {"", 4, 1},           {"{Down}{Down}", 6, 1}, {"{Down}{Up}{Up}", 4, 1}, {"{End}", 22, 7},
        {"{End}{Up}", 21, 7}, {"{End}{Home}", 4, 1},  {"{PgDn}", 22, 2},        {"{PgDn}{PgUp}", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NewHost();
        host.Keys(c.keys);
        const ProgramRun run = RunShellWith();
        // This code means the script ran out while the loop was still running, so none of the keys
        // ended the shell.
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(HighlightedRow(run.screen), c.row);
        char first[16];
        std::snprintf(first, sizeof first, "%3d- Entry %d", c.firstShown, c.firstShown);
        EXPECT_EQ(run.screen.Text(4, 4, 3 + static_cast<int>(std::strlen(first))), first);
    }
}

TEST_F(MainLoopTest, EnterWritesTheLaunchBatchSlidesAwayAndEndsWithCodeZero)
{
    StoreBytes store;
    const auto first = store.Add({" echo first"});
    const auto second = store.Add({" touch MARKER"});
    WriteStore(store);
    WriteMenu("MAIN", "Main", {{"First", first}, {"Second", second}});
    host.Keys("{Down}{Enter}");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.screen.Blank());
    EXPECT_EQ(HostFile("RN.BAT"), "@ECHO OFF\r\nECHO Loading Second\r\n touch MARKER\r\nC:\r\nCD\\ \r\nQbk MAIN\r\n");
}

TEST_F(MainLoopTest, EscapeWritesTheGoodbyeBatch)
{
    WriteNumberedMenu("MAIN", 3);
    host.Keys("{Esc}");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.screen.Blank());
    EXPECT_EQ(HostFile("RN.BAT"), "@ECHO OFF\r\nCD\\\r\nECHO GoodBye.\r\n");
}

TEST_F(MainLoopTest, EnterWithoutAnyMenuDoesNothing)
{
    // With an empty catalogue there is no entry to launch and no menu to step to. These keys must
    // leave the loop running, and slot 0 stands for no highlight in the catalogue.
    host.Keys("{Enter}{F2}{Down}+-");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    EXPECT_FALSE(HostFileExists("RN.BAT"));
    EXPECT_EQ(Title(run.screen), "No Name" + std::string(31, ' '));
    EXPECT_EQ(HighlightedSlot(run.screen), 0);
    EXPECT_EQ(run.screen.Text(4, 3, 54), std::string(52, ' '));
}

TEST_F(MainLoopTest, MinusAndPlusStepThroughTheCatalogueWithWrapAround)
{
    for (int n = 1; n <= 30; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "M%02d", n);
        WriteNumberedMenu(name, 2);
    }
    struct Case
    {
        const char* keys;
        int slot;
        const char* firstSlotName;
        const char* title;
    };
    // With 30 menus and 24 slots, - from M01 wraps to M30, which scrolls the catalogue by 6: M07
    // in slot 1, M30 in slot 24. A + after it wraps back to M01 and scrolls to the top again. The
    // = key steps forward as + does.
    constexpr Case cases[] = {
        {"-", 24, " M07", "M30 title"},
        {"-+", 1, " M01", "M01 title"},
        {"++", 3, " M01", "M03 title"},
        {"=", 2, " M01", "M02 title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        NewHost();
        host.Keys(c.keys);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(HighlightedSlot(run.screen), c.slot);
        EXPECT_EQ(run.screen.Text(10, 59, 62), c.firstSlotName);
        EXPECT_EQ(Title(run.screen).substr(0, 9), c.title);
    }
}

TEST_F(MainLoopTest, MinusWithOneMenuDoesNothing)
{
    WriteNumberedMenu("ONLY", 3);
    // A menu just loaded has its highlight on row 4, so row 5 at the end shows that neither - nor
    // + loaded ONLY again.
    host.Keys("{Down}-+");
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(HighlightedRow(run.screen), 5) << "the menu was not reloaded";
    EXPECT_EQ(HighlightedSlot(run.screen), 1);
}

TEST_F(MainLoopTest, ClicksOnRowsSlotsAndArrows)
{
    struct Case
    {
        const char* what;
        int menus;
        int entries;
        int column;
        int row;
        int highlightRow;
        int slot;
    };
    // Row 4 holds entry 1, so row 13 is entry 10, which a five-entry menu lacks. The catalogue has
    // two columns of 12 from row 10: row 11 on the right is 12 + 2 = slot 14. A click that hits
    // nothing leaves row 4 and slot 1. The right bar steps through the menus, its up arrow
    // wrapping from slot 1 to 3; the left bar moves the entry highlight.
    constexpr Case cases[] = {
        {"entry row 10 of a five-entry menu", 3, 5, 20, 13, 4, 1},
        {"entry row 10 of a twelve-entry menu", 3, 12, 20, 13, 13, 1},
        {"the frame beside the list", 3, 12, 54, 13, 4, 1},
        {"catalogue slot 14 with 13 menus", 13, 3, 70, 11, 4, 1},
        {"catalogue slot 14 with 20 menus", 20, 3, 70, 11, 4, 14},
        {"catalogue slot 2", 3, 3, 59, 11, 4, 2},
        {"right bar up arrow", 3, 3, 57, 10, 4, 3},
        {"right bar down arrow", 3, 3, 57, 22, 4, 2},
        {"left bar down arrow", 3, 3, 2, 22, 5, 1},
        {"the heading", 3, 3, 60, 8, 4, 1},
        {"the last list row", 3, 20, 53, 22, 22, 1},
        {"the frame below the list", 3, 20, 20, 23, 4, 1},
        {"column 68 is the left half", 20, 3, 68, 12, 4, 3},
        {"column 69 is the right half", 20, 3, 69, 10, 4, 13},
        {"the last catalogue row", 20, 3, 60, 21, 4, 12},
        {"the row below the catalogue", 20, 3, 60, 22, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Menus from the case before would otherwise stay in the catalogue: after a case with 20,
        // the up arrow in the case with 3 would wrap to slot 20.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directory(directory);
        for (int n = 1; n <= c.menus; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "M%02d", n);
            WriteNumberedMenu(name, c.entries);
        }
        NewHost();
        host.Pause(startUpMs).Click(c.column, c.row);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(HighlightedRow(run.screen), c.highlightRow);
        EXPECT_EQ(HighlightedSlot(run.screen), c.slot);
        char title[32];
        std::snprintf(title, sizeof title, "M%02d title", c.slot);
        EXPECT_EQ(Title(run.screen).substr(0, 9), title);
    }
}

TEST_F(MainLoopTest, LeftBarUpArrowMovesTheHighlightUp)
{
    WriteNumberedMenu("MAIN", 5);
    host.Keys("{Down}{Down}").Pause(startUpMs).Click(2, 4);
    EXPECT_EQ(HighlightedRow(RunShellWith().screen), 5);
}

TEST_F(MainLoopTest, MiddleButtonActsOnLabelsButNotOnTheList)
{
    WriteNumberedMenu("MAIN", 5);
    // Row 6 holds entry 3, which a plain click there would select; button value 4 leaves the
    // highlight on row 4.
    host.Pause(startUpMs).MouseTo(20, 6).Buttons(4).Pause(50).Buttons(0);
    ProgramRun run = RunShellWith();
    EXPECT_EQ(HighlightedRow(run.screen), 4);

    NewHost();
    host.Pause(startUpMs).MouseTo(17, 24).Buttons(2).Pause(50).Buttons(0);
    run = RunShellWith();
    EXPECT_EQ(run.screen.Text(3, 5, 16), " Help Mode: ");
}

TEST_F(MainLoopTest, ButtonLabelsAreCommands)
{
    StoreBytes store;
    const auto process = store.Add({" echo hello"});
    WriteStore(store);
    WriteMenu("MAIN", "Main", {{"Hello", process}});
    host.Pause(startUpMs).Click(6, 24);   // »Execute«
    ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, 0);
    // The first 31 characters are the two echo lines, 11 and 20 long with their line ends; the
    // process lines after them are not compared here.
    EXPECT_EQ(HostFile("RN.BAT").substr(0, 31), "@ECHO OFF\r\nECHO Loading Hello\r\n");

    NewHost();
    host.Pause(startUpMs).Click(50, 24);   // »Quit«
    run = RunShellWith();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(HostFile("RN.BAT"), "@ECHO OFF\r\nCD\\\r\nECHO GoodBye.\r\n");
}

TEST_F(MainLoopTest, EditTokenEntersEditingModeAndItsEscapeComesBack)
{
    WriteNumberedMenu("MAIN", 5);
    // F3 and Escape go into editing mode and back, then the click on the label enters it again.
    // Row 5 at the end shows that the highlight survives these changes of mode.
    host.Keys("{Down}{F3}{Esc}").Pause(startUpMs).Click(40, 24);
    ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    EXPECT_EQ(run.screen.Text(25, 30, 43), " EDITING MODE ");
    EXPECT_EQ(HighlightedRow(run.screen), 5);

    // Back in the main menu, Escape quits.
    NewHost();
    host.Keys("{F3}{Esc}{Esc}");
    run = RunShellWith();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(HostFile("RN.BAT"), "@ECHO OFF\r\nCD\\\r\nECHO GoodBye.\r\n");
}

TEST_F(MainLoopTest, ACatalogueSlotPastTheLastNameLoadsNothingInEitherMode)
{
    const std::string dir = directory;
    // Started on the last menu, so the catalogue is scrolled by 6; then two
    // menus go and the catalogue is read again, as after deleting them.
    auto program = [dir] {
        std::string words[] = {"qbkshell", "M30"};
        char* argv[] = {words[0].data(), words[1].data()};
        SetCommandLine(2, argv);
        StartShell();
        std::filesystem::remove(dir + "/M29.MNU");
        std::filesystem::remove(dir + "/M30.MNU");
        ScanMenuCatalogue();
        // The shell's own deletion, not another shell's: nothing to read again.
        ForgetDiskView();
        MainLoop();
    };
    struct Case
    {
        const char* mode;
        int row;
        int slot;
    };
    // The view starts at M07, so slot n stands for menu n + 6. Row 21 on the right is slot 24,
    // menu 30 where 28 are left: the highlight must not go there. Row 19 is slot 22, menu 28, the
    // last one that can still be loaded.
    constexpr Case cases[] = {
        {"", 21, 1},   // slot 24: name 30 is gone
        {"{F3}", 21, 1},
        {"", 19, 22},   // slot 22: name 28 is still there
        {"{F3}", 19, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " row " + std::to_string(c.row));
        // The program under test really deletes two of the files, so the full set is written again
        // for each case.
        for (int n = 1; n <= 30; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "M%02d", n);
            WriteNumberedMenu(name, 2);
        }
        NewHost();
        host.Keys(c.mode).Pause(startUpMs).Click(catalogueSecondColumn + 6, c.row);
        const ProgramRun run = Run(program);
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(HighlightedSlot(run.screen), c.slot);
    }
}

TEST_F(MainLoopTest, ScreenBlanksAfterFiveIdleMinutes)
{
    WriteNumberedMenu("MAIN", 5);
    // 290 seconds lie just under the limit of 300, and the 302 below just over it.
    host.Pause(290 * 1000);
    EXPECT_FALSE(RunShellWith().screen.Blank());

    NewHost();
    host.Pause(302 * 1000);
    EXPECT_TRUE(RunShellWith().screen.Blank());
}

TEST_F(MainLoopTest, ALeftClickEndsTheBlankingAndIsSeenAsAClick)
{
    WriteNumberedMenu("MAIN", 5);
    // Unlike a key, the click that wakes the screen is also carried out: row 6 is entry 3, two
    // below the starting highlight.
    host.Pause(302 * 1000).Click(20, 6);
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    EXPECT_EQ(run.screen.Text(23, 1, 3), "\xBA\xCD\xCD") << "the main screen is back";
    EXPECT_EQ(HighlightedRow(run.screen), 6);
}

TEST_F(MainLoopTest, TheKeyThatEndsTheBlankingIsNotActedOn)
{
    WriteNumberedMenu("MAIN", 5);
    // The first {Down} moves to row 5 before the idle time, and the second is used up by the
    // waking. Row 6 would mean that it had been acted on as well.
    host.Keys("{Down}").Pause(302 * 1000).Keys("{Down}");
    const ProgramRun run = RunShellWith();
    EXPECT_FALSE(run.screen.Blank());
    EXPECT_EQ(HighlightedRow(run.screen), 5);
    EXPECT_EQ(run.screen.Text(23, 1, 3), "\xBA\xCD\xCD") << "the main screen is back";

    NewHost();
    // An Escape that was acted on would end the shell with code zero and leave a good-bye batch
    // behind.
    host.Pause(302 * 1000).Keys("{Esc}");
    EXPECT_EQ(RunShellWith().exitCode, scriptUsedUpExitCode) << "Escape only ended the blanking";
    EXPECT_FALSE(HostFileExists("RN.BAT"));
}

}   // namespace
