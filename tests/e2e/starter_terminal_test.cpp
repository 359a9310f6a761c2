// The starter and the user's terminal: what it refuses, what it prints without
// touching the terminal, and that the terminal comes back as it was when the menu
// shell is killed outright or the starter itself is stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "hosts/terminal_guard.h"
#include "support/alpha_menu.h"
#include "support/pty_terminal.h"

namespace
{

// Compares the four flag words and the control characters; line speeds are left out. The control
// characters form an array, so they need memcmp: == would compare addresses.
bool SameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class StarterTerminalTest : public AlphaMenuTest
{
protected:
    StarterTerminalTest() : AlphaMenuTest("/tmp/qbk-starter-terminal-XXXXXX", {"Alpha entry"}) {}

    bool Start(PtyOptions options = {}, std::vector<std::string> arguments = {"ALPHA"})
    {
        return StartIn(terminal, "qbk", options, arguments);
    }

    // The page is drawn from the top and may arrive in pieces. The Quit button is low on it, so it
    // is waited for last.
    bool WaitForMainScreen()
    {
        return terminal.WaitForText("Availible Menus:") && terminal.WaitForText("Alpha entry") &&
               terminal.WaitForText("\u00bbQuit\u00ab");
    }

    // The menu shell qbk runs: its only child.
    int ShellPid() const
    {
        // The kernel lists children per thread. The main thread's id equals the process id, hence
        // the same number twice in the path.
        const std::string path =
            "/proc/" + std::to_string(terminal.Pid()) + "/task/" + std::to_string(terminal.Pid()) + "/children";
        std::ifstream children(path);
        // Stays 0 if the list is missing or empty. Callers must check for that before kill(),
        // because a pid of 0 would signal the test's own process group.
        int pid = 0;
        children >> pid;
        return pid;
    }

    PtyTerminal terminal;
};

// SIGKILL cannot be caught, so the shell gets no chance to clean up, and the resets checked here
// have to come from qbk, which outlives it.
TEST_F(StarterTerminalTest, AShellKilledOutrightLeavesTheTerminalAsItWasBefore)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainScreen());
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Output().find("\x1b[?u") != std::string::npos; }));
    // Marks where the output stood before the kill. Sequences such as cursor on or colour reset
    // may also occur in normal drawing, so only what follows this offset counts as restoring.
    const std::size_t killedAt = terminal.Output().size();
    const int shell = ShellPid();
    ASSERT_GT(shell, 0);
    ASSERT_EQ(kill(shell, SIGKILL), 0);
    ASSERT_TRUE(terminal.WaitExit());
    // qbk itself exits normally and passes the signal on in the way shells do: 128 + 9 gives 137.
    EXPECT_EQ(terminal.ExitCode(), 128 + SIGKILL);

    EXPECT_TRUE(SameModes(terminal.Modes(), FreshTerminalModes()));
    const std::string after = terminal.Output().substr(killedAt);
    for (const char* off : {"\x1b[?1049l", "\x1b[?1006l", "\x1b[?1003l", "\x1b[?1002l", "\x1b[?1000l", "\x1b[?25h",
                            "\x1b[<u", "\x1b[0m"}) {
        // Printed in escaped form, since a raw sequence in a failure message would act on the
        // terminal showing it.
        EXPECT_NE(after.find(off), std::string::npos) << testing::PrintToString(std::string(off));
    }
    // The bytes alone do not prove the result, as a later sequence could turn a mode on again. The
    // emulator's state shows what is left in the end.
    EXPECT_FALSE(terminal.AltScreen());
    EXPECT_EQ(terminal.MouseMode(), TerminalMouseMode::none);
    EXPECT_TRUE(terminal.CursorVisible());
    // The message stands on a line of its own, after the terminal is back.
    const std::size_t message = after.find("qbk: ");
    ASSERT_NE(message, std::string::npos) << after;
    // Written before the switch back, the message would vanish together with the alternate screen.
    EXPECT_GT(message, after.find("\x1b[?1049l"));
    // The message ends with a newline, so the cursor stands one row below it. Position 0 shows
    // that it did not run on behind other text.
    EXPECT_EQ(terminal.RowText(terminal.CursorRow() - 1).find("qbk: "), 0u) << terminal.ScreenText();
}

TEST_F(StarterTerminalTest, AStopSentToQbkStopsTheShellFirstAndOneContinueBringsBothBack)
{
    PtyOptions options;
    options.jobControl = true;
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(WaitForMainScreen());
    const int shell = ShellPid();
    ASSERT_GT(shell, 0);
    terminal.Signal(SIGTSTP);
    // Both conditions are needed: the process may be stopped before its last output has been read,
    // and the alternate screen may be left before the stop takes effect.
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Stopped() && !terminal.AltScreen(); }))
        << terminal.ScreenText();
    EXPECT_EQ(terminal.MouseMode(), TerminalMouseMode::none);
    EXPECT_TRUE(terminal.CursorVisible());
    EXPECT_TRUE(SameModes(terminal.Modes(), FreshTerminalModes()));
    // Someone else uses the screen meanwhile.
    terminal.Feed("\x1b[2J\x1b[Hshell prompt$ ");

    terminal.Signal(SIGCONT);
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.AltScreen(); }));
    ASSERT_TRUE(WaitForMainScreen()) << terminal.ScreenText();
    EXPECT_EQ(terminal.MouseMode(), TerminalMouseMode::move);
    // The same pid shows that the old shell was continued and no new one started in its place.
    EXPECT_EQ(ShellPid(), shell);
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
}

TEST_F(StarterTerminalTest, ATerminalThatCannotPlaceTheCursorIsRefusedInOneLine)
{
    struct RefusalCase
    {
        const char* program;
        // nullptr runs the program with TERM unset, "" with TERM set but empty; both have to be
        // refused.
        const char* term;
    };
    constexpr RefusalCase cases[] = {
        {"qbk", "dumb"}, {"qbk", nullptr}, {"qbk", ""}, {"qbkshell", "dumb"}, {"qbkshell", nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " TERM=" << (c.term ? c.term : "(unset)"));
        PtyTerminal own;
        PtyOptions options;
        options.workingDirectory = directory;
        if (c.term != nullptr)
            options.term = c.term;
        else
            options.environment.push_back("TERM");
        ASSERT_TRUE(own.Start(ProgramPath(c.program), {"ALPHA"}, options));
        ASSERT_TRUE(own.WaitExit());
        EXPECT_EQ(own.ExitCode(), unusableTerminalExitCode);
        const std::string& out = own.Output();
        // A terminal that cannot place the cursor may show escape sequences as stray characters,
        // so not one may be sent.
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << testing::PrintToString(out);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        // rfind with position 0 tests for a prefix. The colon matters: "qbk: " does not match a
        // line that begins "qbkshell: ".
        EXPECT_EQ(out.rfind(std::string(c.program) + ": ", 0), 0u) << out;
        EXPECT_NE(out.find("TERM"), std::string::npos) << out;
        EXPECT_TRUE(SameModes(own.Modes(), FreshTerminalModes()));
    }
}

TEST_F(StarterTerminalTest, TheShellStartedByQbkSpeaksAsQbk)
{
    // Without a terminal the shell refuses; qbk started it, so the line is qbk's.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    const PipedRun run = RunWithoutTerminal(ProgramPath("qbk"), {"ALPHA"});
    // The working directory belongs to the whole test process, so it is put back before the checks
    // on the run, where a failed ASSERT would return early.
    ASSERT_EQ(chdir(here), 0);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.standardError.rfind("qbk: ", 0), 0u) << run.standardError;
    EXPECT_NE(run.standardError.find("not a terminal"), std::string::npos) << run.standardError;
    // Exactly one line means that qbk adds no second message when its shell refuses.
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    // Started by itself, it is qbkshell.
    const PipedRun direct = RunWithoutTerminal(ProgramPath("qbkshell"), {"ALPHA"});
    EXPECT_EQ(direct.standardError.rfind("qbkshell: ", 0), 0u) << direct.standardError;
}

TEST_F(StarterTerminalTest, HelpAndVersionPrintAndLeaveTheTerminalAlone)
{
    struct OptionCase
    {
        const char* program;
        const char* option;
        std::vector<const char*> shown;
    };
    const OptionCase cases[] = {
        {"qbk",
         "--help",
         {"Usage: qbk [MENU]", "QBK_DRIVES", "QBK_SHELL", "QBK_MOUSE", "Escape", "*.MNU", "QBK72.DAT"}},
        {"qbk", "-h", {"Usage: qbk [MENU]", "QBK_MOUSE"}},
        {"qbk", "--version", {"qbk 7.2"}},
        {"qbkshell", "--help", {"Usage: qbkshell [MENU]", "QBK_DRIVES", "QBK_MOUSE"}},
        {"qbkshell", "-h", {"Usage: qbkshell [MENU]"}},
        {"qbkshell", "--version", {"qbkshell 7.2"}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.option);
        PtyTerminal own;
        PtyOptions options;
        options.workingDirectory = directory;
        ASSERT_TRUE(own.Start(ProgramPath(c.program), {c.option}, options));
        ASSERT_TRUE(own.WaitExit());
        EXPECT_EQ(own.ExitCode(), 0);
        for (const char* text : c.shown)
            EXPECT_NE(own.Output().find(text), std::string::npos) << text << "\n" << own.Output();
        // Covers modes set by escape sequences; the comparison below covers those set through
        // termios, which leave no trace in the output.
        EXPECT_EQ(own.Output().find('\x1b'), std::string::npos);
        EXPECT_TRUE(SameModes(own.Modes(), FreshTerminalModes()));
        EXPECT_FALSE(std::filesystem::exists(directory + "/RN.BAT"));
    }
}

// An option neither program knows, or one that stands alone given with more, is
// refused with one usage line on standard error and exit code 2, before either
// looks for a terminal: without one the refusal would otherwise be "not a
// terminal".
TEST_F(StarterTerminalTest, UnknownOptionsGiveOneUsageLineBeforeAnyTerminalCheck)
{
    struct BogusCase
    {
        const char* program;
        std::vector<std::string> arguments;
        // The argument the refusal must quote, which need not be the unknown one: for "--version
        // --bogus" it is "--version", because that option has to stand alone.
        const char* named;
    };
    const BogusCase cases[] = {
        {"qbk", {"--bogus"}, "--bogus"},
        {"qbk", {"ALPHA", "-x"}, "-x"},
        {"qbkshell", {"--bogus"}, "--bogus"},
        {"qbkshell", {"-help"}, "-help"},
        {"qbk", {"--help", "extra"}, "--help"},
        {"qbk", {"--version", "--bogus"}, "--version"},
        {"qbk", {"ALPHA", "-h"}, "-h"},
        {"qbkshell", {"--version", "--bogus"}, "--version"},
        {"qbkshell", {"ALPHA", "--help"}, "--help"},
    };
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    for (const BogusCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.named);
        const PipedRun run = RunWithoutTerminal(ProgramPath(c.program), c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError.rfind(std::string(c.program) + ": ", 0), 0u) << run.standardError;
        EXPECT_NE(run.standardError.find(c.named), std::string::npos) << run.standardError;
        // The " [" after the name keeps "usage: qbk [" from matching qbkshell's usage. With the
        // newline count below, the program name, the option and the usage must all share one line.
        EXPECT_NE(run.standardError.find("usage: " + std::string(c.program) + " ["), std::string::npos)
            << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    }
    ASSERT_EQ(chdir(here), 0);
    // One check after the loop covers all the cases, since they ran in the same directory.
    EXPECT_FALSE(std::filesystem::exists(directory + "/RN.BAT"));
}

}   // namespace
