// The real starter and shell in a pseudo-terminal: what a user at a terminal sees
// and what the keys and the mouse do, read back through an independent emulator.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

const TerminalRgb black{0x00, 0x00, 0x00};
const TerminalRgb red{0xAA, 0x00, 0x00};
const TerminalRgb cyan{0x00, 0xAA, 0xAA};
const TerminalRgb brown{0xAA, 0x55, 0x00};

std::string Press(int column, int row)
{
    return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

std::string Release(int column, int row)
{
    return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "m";
}

std::string Click(int column, int row)
{
    return Press(column, row) + Release(column, row);
}

class ShellEndToEnd : public MenuDirectoryTest
{
protected:
    ShellEndToEnd() : MenuDirectoryTest("/tmp/qbk-shell-e2e-XXXXXX") {}

    void SetUp() override
    {
        MenuDirectoryTest::SetUp();
        if (HasFatalFailure())
            return;

        StoreBytes store;
        const auto first = store.Add({" true"});
        const auto marker = store.Add({" touch MARKER.TXT"});
        std::vector<MenuEntryBytes> alpha;
        for (int n = 1; n <= 3; ++n)
            alpha.push_back({"Alpha entry " + std::to_string(n), first});
        WriteMenu("ALPHA", "Alpha menu", alpha);
        WriteMenu("BETA", "Beta menu",
                  {{"Does nothing", first}, {"Touches a marker", marker}, {"Word Processor", first}});
        WriteMenu("GAMMA", "Gamma menu", {{"Gamma entry", first}});
        WriteStore(store);
    }

    bool Start(const std::vector<std::string>& arguments, PtyOptions options = {})
    {
        options.colorTerm = "truecolor";
        return terminal.Start(ProgramPath("qbk"), arguments, OnTheMenus(options));
    }

    // The options with what a run on the test's menus takes: their directory,
    // as drive C and as the working directory.
    PtyOptions OnTheMenus(PtyOptions options = {}) const
    {
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        return options;
    }

    // Writes a shell that runs the real one as its child and waits without
    // heeding its stops, so that a test can hold the shell still unseen by the
    // starter; path: where it is.
    void WriteStandInShell(std::string& path)
    {
        path = directory + "/stand-in-shell";
        WriteHostFile(path, "#!/bin/sh\n" + ProgramPath("qbkshell") + " \"$@\"\nexit $?\n");
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    bool WaitForMainScreen() { return terminal.WaitForText("Availible Menus:") && terminal.WaitForText("Menu Title:"); }

    bool Exists(const std::string& name) const { return std::filesystem::exists(directory + "/" + name); }

    // The slot of a catalogue name is highlighted black on red.
    bool SlotHighlighted(int column, int row) const
    {
        const TerminalCell cell = terminal.Cell(left + column + 1, top + row);
        return cell.foreground == black && cell.background == red;
    }

    bool EntryHighlighted(int row) const
    {
        const TerminalCell cell = terminal.Cell(left + 6, top + row);
        return cell.foreground == black && cell.background == cyan;
    }

    int left = 0;   // where the page stands in a terminal larger than 80 x 25
    int top = 0;
    PtyTerminal terminal;
};

TEST_F(ShellEndToEnd, ShowsTheMainScreenOfTheStartMenu)
{
    const auto rowHolds = [&](int row, const char* text) {
        return terminal.RowText(row).find(text) != std::string::npos;
    };
    struct Part
    {
        const char* what;
        std::function<bool()> shown;
    };
    const Part parts[] = {
        {"the program's name", [&] { return rowHolds(2, "Quintelbrookery #7.2"); }},
        {"the menu's title", [&] { return rowHolds(2, "Beta menu"); }},
        {"Execute", [&] { return rowHolds(24, "\u00bbExecute\u00ab"); }},
        {"Quit", [&] { return rowHolds(24, "\u00bbQuit\u00ab"); }},
        {"a brown frame joint",
         [&] { return terminal.Cell(1, 3).character == U'\u2560' && terminal.Cell(1, 3).foreground == brown; }},
        {"the first entry, highlighted", [&] { return rowHolds(4, "1- Does nothing") && EntryHighlighted(4); }},
        {"ALPHA in the catalogue", [&] { return rowHolds(10, " ALPHA"); }},
        {"BETA highlighted in the catalogue", [&] { return SlotHighlighted(59, 11); }},
    };
    ASSERT_TRUE(Start({"beta"}));
    // The first frame may arrive in several pieces: every part is judged on one
    // picture that holds them all.
    const bool whole = terminal.WaitUntil(
        [&] { return std::all_of(std::begin(parts), std::end(parts), [](const Part& part) { return part.shown(); }); });
    for (const Part& part : parts)
        EXPECT_TRUE(part.shown()) << part.what;
    ASSERT_TRUE(whole) << terminal.ScreenText();
    EXPECT_TRUE(terminal.Running());
}

TEST_F(ShellEndToEnd, EnterLaunchesTheEntryAndTheShellComesBackOnTheSameMenu)
{
    ASSERT_TRUE(Start({"BETA"}));
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("\x1b[B");
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5); }));
    terminal.Write("\r");
    ASSERT_TRUE(terminal.WaitUntil([&] { return Exists("MARKER.TXT"); }));
    // A fresh shell: the first entry is current again, on the menu it left.
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return EntryHighlighted(4) && SlotHighlighted(59, 11) &&
               terminal.RowText(2).find("Beta menu") != std::string::npos;
    }));
    EXPECT_TRUE(terminal.Running());
}

TEST_F(ShellEndToEnd, FunctionKeyOneShowsHelpAndEscapeGoesBack)
{
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("\x1bOP");
    // The help picture is drawn from the top and may arrive in pieces: its
    // heading alone does not tell that the rows below it are there.
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return terminal.RowText(3).find("Help Mode:") != std::string::npos &&
               terminal.RowText(7).find("»Help«  Help Mode.") != std::string::npos;
    })) << terminal.ScreenText();
    terminal.Write("\x1b");
    ASSERT_TRUE(WaitForMainScreen());
    EXPECT_TRUE(terminal.Running());
}

// In a directory without menus a newcomer is told on the first screen how the
// first menu is made, a panel function that needs one says so, and the steps
// the screen names make it.
TEST_F(ShellEndToEnd, InADirectoryWithoutMenusTheFirstScreenTellsHowToMakeOne)
{
    for (const char* name : {"ALPHA.MNU", "BETA.MNU", "GAMMA.MNU", "QBK72.DAT"})
        ASSERT_TRUE(std::filesystem::remove(directory + "/" + name)) << name;
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(WaitForMainScreen());
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return terminal.RowText(10).find("No menus here yet. To make the first one:") != std::string::npos &&
               terminal.RowText(14).find("F4 there  asks for the new menu's name.") != std::string::npos;
    })) << terminal.ScreenText();

    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("EDITING MODE")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("F7 - Move")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F1"));
    ASSERT_TRUE(terminal.WaitForText("There is no menu to work on yet.")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("F4 adds the first one.")) << terminal.ScreenText();
    terminal.Write(" ");
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return terminal.ScreenText().find("There is no menu") == std::string::npos &&
               terminal.RowText(11).find("F7 - Move") != std::string::npos;
    })) << terminal.ScreenText();

    terminal.Write(TerminalKey("F4"));
    ASSERT_TRUE(terminal.WaitForText("New Menu's Name:")) << terminal.ScreenText();
    terminal.Write("first\r");
    ASSERT_TRUE(terminal.WaitUntil([&] { return Exists("FIRST.MNU"); })) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitForText("EDITING MODE")) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] {
        const std::string screen = terminal.ScreenText();
        return screen.find("EDITING MODE") == std::string::npos &&
               screen.find("New Menu; No Title; FIRST") != std::string::npos &&
               screen.find("No menus here yet") == std::string::npos;
    })) << terminal.ScreenText();
}

TEST_F(ShellEndToEnd, ATypedLetterOpensTheFindPromptAndEnterSearches)
{
    ASSERT_TRUE(Start({"ALPHA"}));
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("w");
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return terminal.RowText(24).find("Find>") != std::string::npos && terminal.Cell(63, 24).character == U'w';
    })) << terminal.RowText(24);
    terminal.Write("ord\r");
    // "Word Processor" is entry 3 of the next menu, and the prompt is gone. The new
    // menu is drawn from the top, the prompt's row last, so all is judged at once.
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return EntryHighlighted(6) && SlotHighlighted(59, 11) &&
               terminal.RowText(24).find("Find>") == std::string::npos;
    })) << terminal.ScreenText();
}

TEST_F(ShellEndToEnd, MouseClicksActOnLabelsRowsSlotsAndArrows)
{
    ASSERT_TRUE(Start({"ALPHA"}));
    ASSERT_TRUE(WaitForMainScreen());

    terminal.Write(Click(10, 6));   // entry row 3
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(6) && !EntryHighlighted(4); }));

    terminal.Write(Click(2, 4));   // left bar up arrow: one entry up
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5); }));

    terminal.Write(Click(62, 12));   // catalogue slot 3
    ASSERT_TRUE(terminal.WaitUntil([&] { return SlotHighlighted(59, 12); }));
    ASSERT_TRUE(terminal.WaitForText("Gamma menu"));

    terminal.Write(Click(57, 22));   // right bar down arrow: next menu, wrapping to the first
    ASSERT_TRUE(terminal.WaitUntil([&] { return SlotHighlighted(59, 10); }));
    terminal.Write(Click(57, 10));   // right bar up arrow: previous menu
    ASSERT_TRUE(terminal.WaitUntil([&] { return SlotHighlighted(59, 12); }));

    terminal.Write(Click(17, 24));   // »Help«
    ASSERT_TRUE(terminal.WaitForText("Help Mode:"));
    terminal.Write(Click(5, 24));   // the help box's »Quit«
    ASSERT_TRUE(WaitForMainScreen());

    terminal.Write(Click(50, 24));   // »Quit«
    ASSERT_TRUE(terminal.WaitForText("GoodBye."));
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
}

TEST_F(ShellEndToEnd, EscapeQuitsAndTheTerminalSaysGoodBye)
{
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_NE(terminal.ScreenText().find("GoodBye."), std::string::npos);
    EXPECT_FALSE(terminal.AltScreen());
}

// A read-only batch of an earlier run would stay where the good-bye batch
// cannot be written, and one that starts the shell again would never let the
// user leave.
TEST_F(ShellEndToEnd, EscapeLeavesEvenWithAStaleReadOnlyBatchThatStartsTheShellAgain)
{
    WriteHostFile(directory + "/RN.BAT", "@ECHO OFF\r\ntouch STALE\r\nQbk ALPHA\r\n");
    ASSERT_EQ(chmod((directory + "/RN.BAT").c_str(), 0444), 0);
    ASSERT_TRUE(Start({"ALPHA"}));
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_FALSE(Exists("STALE"));
    EXPECT_NE(terminal.ScreenText().find("GoodBye."), std::string::npos);
}

TEST_F(ShellEndToEnd, AStartMenuThatCannotBeOpenedEndsWithCodeOneAndNoMessage)
{
    // Listed, but it opens nothing.
    std::filesystem::remove(directory + "/ALPHA.MNU");
    std::filesystem::create_symlink(directory + "/GONE.DAT", directory + "/ALPHA.MNU");
    ASSERT_TRUE(Start({"ALPHA"}));
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 1);
    for (int row = 1; row <= terminal.Rows(); ++row)
        EXPECT_EQ(terminal.RowText(row).find_first_not_of(' '), std::string::npos) << "row " << row;
}

TEST_F(ShellEndToEnd, ADamagedProcessOffsetStopsWithErrorOneHundredAndTheBatchIsNotRun)
{
    WriteMenu("ALPHA", "Alpha menu", {{"Points past the store", 1000000}});
    ASSERT_TRUE(Start({"ALPHA"}));
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("\r");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 100);
    EXPECT_NE(terminal.ScreenText().find("Runtime error 100"), std::string::npos);
    // The incomplete RN.BAT would say "Loading" if it ran.
    EXPECT_EQ(terminal.ScreenText().find("Loading"), std::string::npos);
}

TEST_F(ShellEndToEnd, ATerminalTooSmallGetsTheScreenBackWhenLargeEnough)
{
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Resize(60, 20);
    // The emulator itself cuts the screen to the new size, which can take the
    // catalogue off it: only the notice tells that the shell has seen the change.
    ASSERT_TRUE(terminal.WaitUntil([&] {
        const std::string shown = terminal.ScreenText();
        return shown.find("60 x 20.") != std::string::npos && shown.find("Availible") == std::string::npos;
    })) << terminal.ScreenText();
    terminal.Resize(80, 25);
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("\x1b[B");
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5); }));
}

TEST_F(ShellEndToEnd, AtTheSmallTerminalNoticeOnlyEscapeActsSoATerminalThatCannotGrowCanLeave)
{
    StoreBytes store;
    WriteMenu("ALPHA", "Alpha menu", {{"Touches a marker", store.Add({" touch MARKER.TXT"})}});
    WriteStore(store);
    PtyOptions common;   // a column short of the smallest size the page fits
    common.columns = 79;
    common.rows = 24;
    ASSERT_TRUE(Start({"ALPHA"}, common));
    ASSERT_TRUE(terminal.WaitUntil([&] {
        const std::string shown = terminal.ScreenText();
        return shown.find("80 x 24") != std::string::npos && shown.find("Escape") != std::string::npos;
    })) << terminal.ScreenText();
    // Enter would launch an entry nobody can see.
    terminal.Write("\r");
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_NE(terminal.ScreenText().find("GoodBye."), std::string::npos) << terminal.ScreenText();
    EXPECT_FALSE(Exists("MARKER.TXT"));
}

TEST_F(ShellEndToEnd, ClicksOutsideThePageDoNothing)
{
    PtyOptions large;
    large.columns = 100;
    large.rows = 30;
    ASSERT_TRUE(Start({}, large));
    ASSERT_TRUE(WaitForMainScreen());
    left = 10;   // centred
    top = 2;
    terminal.Write(Click(95, 29));
    terminal.Write(Click(92, 12));
    terminal.Write("\x1b[B");
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5); }));
    EXPECT_TRUE(SlotHighlighted(59, 10));
    EXPECT_TRUE(terminal.Running());
}

TEST_F(ShellEndToEnd, WithoutAnAlternateScreenNoPictureIsLeftBehind)
{
    // The Linux console keeps whatever a program drew: every way the shell ends
    // must leave a clean screen for what comes next.
    struct Case
    {
        const char* name;
        std::string keys;       // empty: the shell is stopped by a signal
        const char* nextText;   // what the user sees next
    };
    const Case cases[] = {
        {"quit", "\x1b", "GoodBye."},
        {"launch", "\r", "Loading Waits for a line"},
        {"signal", "", ""},
    };
    // The launched program holds the screen still until it gets its line.
    StoreBytes store;
    WriteMenu("ALPHA", "Alpha menu", {{"Waits for a line", store.Add({" read line"})}});
    WriteStore(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal console;
        PtyOptions options;
        options.term = "linux";
        options.alternateScreen = false;
        options = OnTheMenus(options);
        const bool direct = c.keys.empty();
        ASSERT_TRUE(console.Start(ProgramPath(direct ? "qbkshell" : "qbk"), {"ALPHA"}, options));
        ASSERT_TRUE(console.WaitForText("Availible Menus:"));
        // A terminal answers the shell's question behind its first picture long
        // before a person types; this one answers once it has read it. An answer
        // that came after the shell had ended would be echoed onto the screen.
        ASSERT_TRUE(console.WaitUntil([&] { return console.Output().find("\x1b[c") != std::string::npos; }));
        if (direct) {
            console.Signal(SIGTERM);
            ASSERT_TRUE(console.WaitExit());
        } else {
            console.Write(c.keys);
            ASSERT_TRUE(console.WaitForText(c.nextText));
        }
        const std::string shown = console.ScreenText();
        EXPECT_EQ(shown.find("Availible Menus:"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("║"), std::string::npos) << shown;
        if (!direct) {
            EXPECT_EQ(console.RowText(1).find(c.nextText), 0u) << shown;
        }
    }
}

// The one program a process has started, from the kernel's list; -1 unless exactly one.
int OnlyChild(int pid)
{
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> children;
    for (int child = 0; list >> child;)
        children.push_back(child);
    return children.size() == 1 ? children[0] : -1;
}

// The process is stopped, as the kernel has it.
bool IsStopped(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'T';
}

// Enter reaches a shell held still, so that it is read before anything else
// the terminal sends; the shell goes on once it is there.
void PressEnterOnTheShellHeldStill(PtyTerminal& console, int shell)
{
    ASSERT_GT(shell, 0);
    ASSERT_EQ(kill(shell, SIGSTOP), 0);
    ASSERT_TRUE(console.WaitUntil([&] { return IsStopped(shell); }));
    console.Write("\r");
    ASSERT_TRUE(console.WaitUntil([&] { return console.UnreadInput() > 0; }));
    ASSERT_EQ(kill(shell, SIGCONT), 0);
}

// The entry "Reads a line" was launched: it reads the user's line, and only
// that, and nothing the terminal answered shows on its screen.
void ExpectTheLaunchedProgramReadsOnlyTheTypedLine(PtyTerminal& console)
{
    // Read as one run of text: where the shell left the cursor, a line may wrap.
    const auto shows = [&](const std::string& text) {
        std::string screen = console.ScreenText();
        std::erase(screen, '\n');
        return screen.find(text) != std::string::npos;
    };
    ASSERT_TRUE(console.WaitUntil([&] { return shows("Loading Reads a line"); })) << console.ScreenText();
    ASSERT_TRUE(console.WaitUntil([&] { return (console.LocalModeFlags() & (ECHO | ICANON)) == (ECHO | ICANON); }));
    console.Write("typed\r");
    ASSERT_TRUE(console.WaitUntil([&] { return shows("got:typed:"); })) << console.ScreenText();
    EXPECT_EQ(console.ScreenText().find("^["), std::string::npos) << console.ScreenText();
}

TEST_F(ShellEndToEnd, ATerminalsAnswerThatComesAfterTheChoiceIsNotTypedIntoTheLaunchedProgram)
{
    // A slow terminal, or one at the far end of a network, answers the question
    // behind the shell's first picture only after the user has chosen. Whether
    // the answer comes late or at once, none of it may reach the program started
    // next: neither echoed onto its screen, nor read by it as typed.
    StoreBytes store;
    // It waits for a second line after its answer, so the shell does not come
    // back and draw over what it printed before the test has read it.
    WriteMenu("ALPHA", "Alpha menu", {{"Reads a line", store.Add({" read line; echo got:$line:; read more"})}});
    WriteStore(store);
    std::string standIn;
    ASSERT_NO_FATAL_FAILURE(WriteStandInShell(standIn));
    for (const bool late : {true, false}) {
        SCOPED_TRACE(late ? "late" : "at once");
        PtyTerminal console;
        PtyOptions options;
        options.term = "linux";
        options.alternateScreen = false;
        options = OnTheMenus(options);
        options.holdAnswers = late;
        if (late)
            options.environment.push_back("QBK_SHELL=" + standIn);
        ASSERT_TRUE(console.Start(ProgramPath("qbk"), {"ALPHA"}, options));
        ASSERT_TRUE(console.WaitForText("Availible Menus:"));
        ASSERT_TRUE(console.WaitUntil([&] { return console.Output().find("\x1b[c") != std::string::npos; }));
        if (!late) {
            // Answered at once, and read by the shell before anyone types.
            ASSERT_TRUE(console.WaitUntil([&] { return console.UnreadInput() == 0; }));
            console.Write("\r");
        } else {
            // The shell, held still, gets the Enter alone; the answer comes once
            // it has read the Enter and is on its way out. (Held still under a
            // stand-in whose stop the starter does not see, or it would go on.)
            ASSERT_NO_FATAL_FAILURE(PressEnterOnTheShellHeldStill(console, OnlyChild(OnlyChild(console.Pid()))));
            ASSERT_TRUE(console.WaitUntil([&] { return console.UnreadInput() == 0; }));
            console.ReleaseAnswers();
        }
        ASSERT_NO_FATAL_FAILURE(ExpectTheLaunchedProgramReadsOnlyTheTypedLine(console));
        EXPECT_EQ(console.Output().find("1;2c"), std::string::npos) << console.ScreenText();
    }
}

// The answer may come long after the shell has ended, a launched program
// already waiting for its input. The starter takes it off the terminal before
// the batch runs, and the next start of the shell, told what the terminal said,
// does not ask again but turns the keyboard protocol on at once.
TEST_F(ShellEndToEnd, AnAnswerAfterTheShellEndedIsTakenByTheStarterAndTheQuestionIsAskedOnce)
{
    StoreBytes store;
    WriteMenu("ALPHA", "Alpha menu", {{"Reads a line", store.Add({" read line; echo got:$line:; read more"})}});
    WriteHostFile(directory + "/QBK72.DAT", store.bytes);
    std::string standIn;
    ASSERT_NO_FATAL_FAILURE(WriteStandInShell(standIn));
    PtyTerminal console;
    PtyOptions options = OnTheMenus();
    options.environment.push_back("QBK_SHELL=" + standIn);
    options.keyboardProtocol = true;
    options.holdAnswers = true;
    ASSERT_TRUE(console.Start(ProgramPath("qbk"), {"ALPHA"}, options));
    ASSERT_TRUE(console.WaitForText("Availible Menus:"));
    ASSERT_TRUE(console.WaitUntil([&] { return console.Output().find("\x1b[c") != std::string::npos; }));
    // The Enter reaches a shell held still, so it is read before anything else;
    // the answers are let go only once that shell is gone.
    const int shell = OnlyChild(OnlyChild(console.Pid()));
    ASSERT_NO_FATAL_FAILURE(PressEnterOnTheShellHeldStill(console, shell));
    ASSERT_TRUE(console.WaitUntil([&] { return kill(shell, 0) != 0; }));
    console.ReleaseAnswers();

    ASSERT_NO_FATAL_FAILURE(ExpectTheLaunchedProgramReadsOnlyTheTypedLine(console));
    EXPECT_EQ(console.ScreenText().find("?1u"), std::string::npos) << console.ScreenText();

    // The program ends; the batch starts the shell again.
    const std::size_t before = console.Output().size();
    console.Write("\r");
    ASSERT_TRUE(console.WaitUntil([&] { return console.Output().find("\x1b[>1u", before) != std::string::npos; }));
    ASSERT_TRUE(console.WaitForText("Availible Menus:"));
    const std::string& output = console.Output();
    const std::size_t firstQuestion = output.find("\x1b[?u");
    EXPECT_NE(firstQuestion, std::string::npos);
    EXPECT_EQ(output.find("\x1b[?u", firstQuestion + 1), std::string::npos);
    // Neither start sent the Alt prefix setting to a terminal with the protocol.
    EXPECT_EQ(output.find("1036"), std::string::npos);
}

}   // namespace

namespace
{

// Whether this process's programs may put bytes back into their controlling
// terminal's input; recent kernels can turn that off for all but the administrator.
bool TerminalTakesBytesBack()
{
    std::ifstream setting("/proc/sys/dev/tty/legacy_tiocsti");
    int allowed = 1;
    setting >> allowed;
    return allowed != 0 || geteuid() == 0;
}

// The user types on while the starter still waits for the terminal's answer
// (xterm's, late): every key reaches the program the batch starts, as typed,
// and nothing of the answer does.
TEST_F(ShellEndToEnd, KeysTypedWhileTheStarterWaitsForALateAnswerReachTheLaunchedProgram)
{
    if (!TerminalTakesBytesBack())
        GTEST_SKIP() << "this system lets no program put typed bytes back into its terminal";
    StoreBytes store;
    WriteMenu("ALPHA", "Alpha menu", {{"Reads a line", store.Add({" read line; echo got:$line:; read more"})}});
    WriteStore(store);
    std::string standIn;
    ASSERT_NO_FATAL_FAILURE(WriteStandInShell(standIn));
    PtyTerminal console;
    PtyOptions options = OnTheMenus();
    options.environment.push_back("QBK_SHELL=" + standIn);
    options.holdAnswers = true;
    options.attributesAnswer = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
    ASSERT_TRUE(console.Start(ProgramPath("qbk"), {"ALPHA"}, options));
    ASSERT_TRUE(console.WaitForText("Availible Menus:"));
    ASSERT_TRUE(console.WaitUntil([&] { return console.Output().find("\x1b[c") != std::string::npos; }));
    const int shell = OnlyChild(OnlyChild(console.Pid()));
    ASSERT_GT(shell, 0);
    ASSERT_EQ(kill(shell, SIGSTOP), 0);
    ASSERT_TRUE(console.WaitUntil([&] { return IsStopped(shell); }));
    console.Write("\r");
    ASSERT_TRUE(console.WaitUntil([&] { return console.UnreadInput() > 0; }));
    ASSERT_EQ(kill(shell, SIGCONT), 0);
    ASSERT_TRUE(console.WaitUntil([&] { return kill(shell, 0) != 0; }));
    // Typed, with a slip put right, and read by the starter, which waits on.
    console.Write("earlx\x7fy\r");
    ASSERT_TRUE(console.WaitUntil([&] { return console.UnreadInput() == 0; }));
    console.ReleaseAnswers();

    const auto shows = [&](const std::string& text) {
        std::string screen = console.ScreenText();
        std::erase(screen, '\n');
        return screen.find(text) != std::string::npos;
    };
    ASSERT_TRUE(console.WaitUntil([&] { return shows("got:early:"); })) << console.ScreenText();
    EXPECT_FALSE(shows("64;1;2")) << console.ScreenText();
    EXPECT_FALSE(shows("^[")) << console.ScreenText();
    console.Write("\r");
    ASSERT_TRUE(console.WaitForText("Availible Menus:"));
}

}   // namespace
