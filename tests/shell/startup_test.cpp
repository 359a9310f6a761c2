// Start-up: which menu opens first, the start-up with no menus, a start menu that
// cannot be opened, and the small services every mode uses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "machine/text.h"
#include "menus/menu_file.h"
#include "screens/services.h"
#include "shell/startup.h"
#include "state/shared_state.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

using StartupTest = ShellTest;

TEST_F(StartupTest, TheArgumentChoosesTheStartMenu)
{
    // The catalogue is in name order, so the slots are ADMIN 1, SALES 2 and ZED 3 whatever the
    // order of writing.
    for (const char* name : {"SALES", "ADMIN", "ZED"})
        WriteNumberedMenu(name, 2);
    struct Case
    {
        std::vector<std::string> arguments;
        int slot;
        const char* title;
    };
    // Blanks round the argument and its letter case make no difference; a name that matches no
    // menu falls back to slot 1.
    const Case cases[] = {
        {{}, 1, "ADMIN title"},
        {{" sales "}, 2, "SALES title"},
        {{"SALES.MNU"}, 1, "ADMIN title"},    // names carry no extension
        {{"zed", "sales"}, 3, "ZED title"},   // only the first argument counts
        {{"NOSUCH"}, 1, "ADMIN title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments[0]);
        NewHost();
        const ProgramRun run = RunShellWith(c.arguments);
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(HighlightedSlot(run.screen), c.slot);
        EXPECT_EQ(Title(run.screen).substr(0, std::strlen(c.title)), c.title);
        EXPECT_EQ(HighlightedRow(run.screen), 4);
    }
}

// A change cut short by a crash is settled before the catalogue is read: one
// that was decided shows its new menu, one that was not leaves no trace.
TEST_F(StartupTest, AChangeLeftByACrashIsFinishedOrUndoneBeforeTheMenusAreRead)
{
    WriteNumberedMenu("MAIN", 2);
    // Leaves the change open: the child that calls it either goes on to end the change or is
    // killed first, which gives the decided and the undecided case.
    const auto makeGames = [] {
        OpenFileChange();
        RecordFile file;
        AssignFile(file, Text("GAMES.MNU"), menuRecordBytes);
        RewriteFile(file);
        MenuTitleRecord title;
        SetMenuText(title.title, Text("Games title"));
        WriteRecord(file, &title);
        CloseFile(file);
    };
    for (const bool decided : {false, true}) {
        SCOPED_TRACE(decided ? "decided" : "not decided");
        std::filesystem::remove(directory + "/GAMES.MNU");
        // The call at which the commit record gets written is searched for, not assumed: each
        // round moves the failure one DOS call further on, until a child leaves COMMIT behind. The
        // bound of 100 keeps a search without result from running on.
        if (decided) {
            // The first failure that leaves the record behind: the commit stopped after it.
            for (int n = 1; n < 100 && !std::filesystem::exists(directory + "/.qbk-change/COMMIT"); ++n)
                RunChild([&] {
                    host.FailDosCallAfter(n - 1, dosWriteFault);
                    makeGames();
                    EndFileChange();
                });
        } else {
            RunChild([&] {
                makeGames();
                // SIGKILL cannot be caught, so no destructor or exit handler can tidy up, and the
                // change stays without its EndFileChange.
                raise(SIGKILL);
            });
        }
        ASSERT_TRUE(HasChangeLeftovers(directory));
        // GAMES.MNU must still be absent here, so that finding it after the run can be put down to
        // the start-up.
        ASSERT_FALSE(HostFileExists("GAMES.MNU"));
        NewHost();
        // Asking for GAMES makes the outcome visible in the title: if the change was undone, the
        // name matches no menu and the start falls back to MAIN.
        const ProgramRun run = RunShellWith({"GAMES"});
        EXPECT_EQ(Title(run.screen).substr(0, 11), decided ? "Games title" : "MAIN title ");
        EXPECT_EQ(HostFileExists("GAMES.MNU"), decided);
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

// A staging folder the shell did not make is moved aside, not acted on, and the
// user is told once where it went.
TEST_F(StartupTest, ALeftoverRecoveryCannotTrustIsSetAsideAndToldOnce)
{
    WriteNumberedMenu("MAIN", 2);
    std::filesystem::create_directory(directory + "/ELSEWHERE");
    ::WriteHostFile(directory + "/ELSEWHERE/KEEP.TXT", "kept");
    // The relative target is resolved from the folder that holds the link. A recovery that
    // followed the link would work on ELSEWHERE, so the untouched KEEP.TXT shows that it did not.
    std::filesystem::create_directory_symlink("ELSEWHERE", directory + "/.qbk-change");

    ProgramRun run = RunShellWith();
    EXPECT_EQ(run.screen.Text(11, 21, 56), " An unfinished change was set aside,");
    EXPECT_EQ(run.screen.Text(13, 21, 57), " It is kept in .qbk-change-1         ");
    // The is_symlink call looks at the link and not its target, so this shows that the link itself
    // was renamed.
    EXPECT_TRUE(std::filesystem::is_symlink(directory + "/.qbk-change-1"));
    EXPECT_EQ(::ReadHostFile(directory + "/ELSEWHERE/KEEP.TXT"), "kept");

    // A key takes the box away and the menus are there as they were.
    NewHost();
    run = RunShellWith();
    EXPECT_EQ(Title(run.screen).substr(0, 10), "MAIN title");
    EXPECT_NE(run.screen.Text(11, 21, 56), " An unfinished change was set aside,");
}

// A leftover that cannot even be moved aside (the disk refuses renames, as a
// read-only or failing one does) stays where it is: the start-up says so and
// the menus are browsed as they are, and editing says why it changes nothing.
TEST_F(StartupTest, ALeftoverThatCannotBeSetAsideIsToldAndEditingChangesNothing)
{
    WriteNumberedMenu("MAIN", 2);
    std::filesystem::create_directory(directory + "/ELSEWHERE");
    std::filesystem::create_directory_symlink("ELSEWHERE", directory + "/.qbk-change");
    const std::string menuBytes = HostFile("MAIN.MNU");
    for (const int error : {EROFS, EIO}) {
        SCOPED_TRACE(error);
        NewHost();
        host.disk.FailRenames(error);
        ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.output;
        EXPECT_EQ(run.screen.Text(12, 21, 58), "  An Unfinished Change Is In The Way  ");
        EXPECT_EQ(run.screen.Text(13, 21, 58), "   Menus Cannot Be Changed For Now    ");

        NewHost();
        host.disk.FailRenames(error);
        host.Pause(startUpMs).Type("x{F3}");
        run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.output;
        EXPECT_EQ(Title(run.screen).substr(0, 10), "MAIN title");
        EXPECT_EQ(run.screen.Text(12, 21, 58), "  An Unfinished Change Is In The Way  ");
        EXPECT_TRUE(std::filesystem::is_symlink(directory + "/.qbk-change"));
        EXPECT_EQ(HostFile("MAIN.MNU"), menuBytes);
    }
    // Once the disk takes renames again the leftover is set aside as usual.
    NewHost();
    const ProgramRun run = RunShellWith();
    EXPECT_EQ(run.screen.Text(11, 21, 56), " An unfinished change was set aside,");
    EXPECT_TRUE(std::filesystem::is_symlink(directory + "/.qbk-change-1"));
}

TEST_F(StartupTest, AStartMenuBeyondTheTwentyFourthLandsOnTheLastSlot)
{
    for (int n = 1; n <= 30; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "M%02d", n);
        WriteNumberedMenu(name, 1);
    }
    // Menu 30 in the last of 24 slots puts menu 30 - 23 = 7, M07, in the first. Slot 24 is the
    // foot of the right column, on row 21.
    const ProgramRun run = RunShellWith({"m30"});
    EXPECT_EQ(HighlightedSlot(run.screen), 24);
    EXPECT_EQ(run.screen.Text(21, 69, 72), " M30");
    EXPECT_EQ(run.screen.Text(10, 59, 62), " M07");
    EXPECT_EQ(Title(run.screen).substr(0, 9), "M30 title");
}

// Without any menu the list's free rows tell how to make the first one; once
// that is made, the new menu's empty list stands without them.
TEST_F(StartupTest, WithoutMenusTheListTellsHowToMakeTheFirstMenu)
{
    const auto listRows = [](const ScreenPicture& screen) {
        std::vector<std::string> rows;
        for (int row = 4; row <= 22; ++row) {
            std::string text = screen.Text(row, 3, 54);
            text.erase(text.find_last_not_of(' ') + 1);
            rows.push_back(text);
        }
        return rows;
    };
    std::vector<std::string> hint(19, "");
    hint[6] = "  No menus here yet. To make the first one:";
    hint[8] = "    F3        enters editing mode,";
    hint[9] = "    F3 again  opens the editing panel,";
    hint[10] = "    F4 there  asks for the new menu's name.";

    const ProgramRun empty = RunShellWith({"MAIN"});
    EXPECT_EQ(empty.exitCode, scriptUsedUpExitCode);
    EXPECT_EQ(Title(empty.screen), "No Name" + std::string(31, ' '));
    EXPECT_EQ(listRows(empty.screen), hint);
    for (int row = 10; row <= 21; ++row)
        EXPECT_EQ(empty.screen.Text(row, 58, 78), std::string(21, ' ')) << "row " << row;

    // Editing mode keeps the hint: its second step is still to come.
    host.Keys("{F3}");
    EXPECT_EQ(listRows(RunShellWith().screen), hint);

    NewHost();
    host.Type("{F3}{F3}{F4}FIRST{Enter}{Escape}{Escape}");
    const ProgramRun made = RunShellWith();
    EXPECT_EQ(made.exitCode, scriptUsedUpExitCode);
    ASSERT_TRUE(HostFileExists("FIRST.MNU"));
    EXPECT_EQ(Title(made.screen).substr(0, 25), "New Menu; No Title; FIRST");
    EXPECT_EQ(listRows(made.screen), std::vector<std::string>(19, ""));
}

TEST_F(StartupTest, AStartMenuThatCannotBeOpenedEndsWithCodeOneOnACleanScreen)
{
    WriteNumberedMenu("AAA", 2);
    WriteNumberedMenu("MAIN", 2);
    // Listed, but it opens nothing.
    std::filesystem::remove(directory + "/MAIN.MNU");
    std::filesystem::create_symlink(directory + "/GONE.DAT", directory + "/MAIN.MNU");
    const ProgramRun run = RunShellWith({"MAIN"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.screen.Blank());
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(HostFileExists("RN.BAT"));
}

// Anyone who may write the menu directory can put a FIFO under a name the shell
// reads: opened as a file it would wait for a writer for good, before the first
// picture. What is not a regular file is no file of the menus.
TEST_F(StartupTest, AFifoUnderTheNameOfAMenuFileHoldsNothingUp)
{
    WriteMenu("MAIN", "MAIN title", {{"Entry 1", 0}});
    WriteHostFile(directory + "/QBK72.DAT", std::string(" true\x01\x02\x01"));
    struct FifoCase
    {
        const char* name;
        const char* keys;
        int exitCode;
        const char* output;
    };
    const FifoCase cases[] = {
        {"QBKNAMES.DAT", "{Enter}", 0, ""},
        {"ZZZ.MNU", "", scriptUsedUpExitCode, ""},
        {"qbk72.dat", "{Enter}", 5, "Runtime error 5 at Reset QBK72.DAT.\r\n"},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = directory + "/" + c.name;
        if (std::string(c.name) == "qbk72.dat")
            std::filesystem::remove(directory + "/QBK72.DAT");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        NewHost();
        host.Pause(startUpMs).Type(c.keys);
        const ProgramRun run = Run([] {
            // Were it to wait after all, the test ends instead of the suite hanging.
            alarm(60);
            char name[] = "qbkshell";
            char* argv[] = {name};
            SetCommandLine(1, argv);
            RunShell();
        });
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
        if (run.exitCode == scriptUsedUpExitCode) {
            EXPECT_EQ(Title(run.screen).substr(0, 10), "MAIN title");
        }
        if (run.exitCode == 0) {
            EXPECT_EQ(HostFile("RN.BAT").rfind("@ECHO OFF\r\nECHO Loading Entry 1\r\n true\r\n", 0), 0u);
        }
        std::filesystem::remove(fifo);
    }
}

TEST_F(StartupTest, ReadKeyTextGivesExtendedKeysAsZeroAndTheScanCode)
{
    StartConsoleLayer();
    host.Keys("{F1}{Enter}a{Down}");
    // An extended key comes as one text of two characters, zero and then the scan code, so a
    // single read delivers both: 0x3B for F1 and 0x50 for the down arrow.
    const Text expected[] = {Text::Of('\0') + '\x3B', Text("\r"), Text("a"), Text::Of('\0') + '\x50'};
    for (const Text& want : expected) {
        Text key;
        // ReadKeyText does not wait for a key but gives an empty text when it has none, hence the
        // bounded polling.
        for (int poll = 0; poll < 100 && key.IsEmpty(); ++poll)
            key = ReadKeyText();
        EXPECT_EQ(key, want);
    }
    EXPECT_TRUE(ReadKeyText().IsEmpty());
}

TEST_F(StartupTest, ReadingAKeyGivesBackTheCellUnderThePointer)
{
    StartConsoleLayer();
    MoveCursor(10, 5);
    SetColours(7, 0);
    Write(Text("X"));
    RepaintCell(10, 5, 0x70);   // the pointer drawn over it
    // The pointer changes a cell's attribute and not its character, so the place and the old
    // attribute are enough to undo it. The 0x07 stored here is what colours 7 on 0 gave the X.
    shared.pointer.lastCol = 10;
    shared.pointer.lastRow = 5;
    shared.pointer.lastAttr = 0x07;

    EXPECT_TRUE(ReadKeyText().IsEmpty());   // no key: the pointer stays
    EXPECT_EQ(ScreenAttr(10, 5), 0x70);

    host.Keys("{F1}");
    Text key;
    for (int poll = 0; poll < 100 && key.IsEmpty(); ++poll)
        key = ReadKeyText();
    EXPECT_EQ(key, Text::Of('\0') + '\x3B');
    EXPECT_EQ(ScreenChar(10, 5), 'X');
    EXPECT_EQ(ScreenAttr(10, 5), 0x07);
    EXPECT_EQ(shared.pointer.lastCol, 0);
}

TEST_F(StartupTest, BeepIsFiveHundredHertz)
{
    StartConsoleLayer();
    Beep();
    // Calling back() on an empty container is undefined, so the test has to stop here if nothing
    // sounded.
    ASSERT_FALSE(host.Tones().empty());
    EXPECT_EQ(host.Tones().back().hz, 500u);
    EXPECT_GT(host.Tones().back().endMs, host.Tones().back().startMs);
}

TEST_F(StartupTest, SelectColourTakesBothColoursOfTheEntry)
{
    StartConsoleLayer();
    struct Case
    {
        int index;
        std::uint8_t attr;
        std::uint8_t exchanged;
    };
    // An attribute holds the background in its high four bits and the foreground in its low four.
    // The exchange swaps them but drops the top bit of the new background: 0x1E would become 0xE1
    // and ends as 0x61, and 0x0F ends as 0x70.
    constexpr Case cases[] = {{0, 0x71, 0x17}, {5, 0x1E, 0x61}, {9, 0x04, 0x40}, {10, 0x03, 0x30}, {15, 0x0F, 0x70}};
    for (const Case& c : cases) {
        SelectColour(c.index);
        EXPECT_EQ(console.currentAttr, c.attr) << c.index;
        SelectExchangedColour(c.index);
        EXPECT_EQ(console.currentAttr, c.exchanged) << c.index;
    }
}

}   // namespace
