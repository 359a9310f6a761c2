// PAUSE in a real pseudo-terminal: one whole key, however the terminal splits
// its bytes, and Ctrl+C there asking whether to end the batch.
#include "support/starter_fixture.h"

#include <chrono>
#include <thread>

namespace
{

using BatchPauseTest = StarterTest;

// A terminal in between (GNU screen, a slow line) may pass an arrow's ESC on
// alone and the rest later: the pause still takes one key, and what is typed
// after it reaches the next program whole.
TEST_F(BatchPauseTest, AKeySplitAcrossReadsIsOneKey)
{
    ShellRun(1, Batch({"@ECHO OFF", "PAUSE", " read line; echo \"got[$line]\""}));
    for (const int splitMs : {0, 100}) {
        SCOPED_TRACE(splitMs);
        unlink((control + "/log").c_str());
        PtyTerminal terminal;
        ASSERT_TRUE(StartInTerminal(terminal));
        ASSERT_TRUE(terminal.WaitUntil([&] { return IsPausing(terminal); })) << terminal.ScreenText();
        terminal.Write("\x1b");
        // The pause has read the ESC alone; then the rest comes, as late as the case says.
        ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.UnreadInput() == 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(splitMs));
        terminal.Write("[Atyped\r");
        ASSERT_TRUE(terminal.WaitExit());
        EXPECT_NE(terminal.ScreenText().find("got[typed]"), std::string::npos) << terminal.ScreenText();
    }
}

// Yes ends the batch, every batch it was called from too; the shell still comes
// back on its menu when the batch would have started it again, from the menus'
// directory, as the batch's own restart lines would have brought it there.
TEST_F(BatchPauseTest, CtrlCAndYesEndTheBatchAndTheShellComesBackIfItWould)
{
    WriteText(menus + "/SUB/INNER.BAT", Batch({"@ECHO OFF", "PAUSE", "ECHO inner goes on"}));
    struct EndCase
    {
        const char* what;
        std::string batch;
        bool restarts;
    };
    const EndCase cases[] = {
        {"with a restart", Batch({"@ECHO OFF", "CD SUB", "PAUSE", "ECHO not reached", "C:", "CD\\ ", "Qbk MAIN"}),
         true},
        {"from a called batch",
         Batch({"@ECHO OFF", "CD SUB", "CALL INNER", "ECHO not reached", "C:", "CD\\ ", "Qbk MAIN"}), true},
        {"without a restart", Batch({"@ECHO OFF", "PAUSE", "ECHO not reached"}), false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((control + "/log").c_str());
        ShellRun(1, c.batch);
        ShellRun(2, Batch({"@ECHO OFF", "ECHO shell came back"}));
        PtyTerminal terminal;
        ASSERT_TRUE(StartInTerminal(terminal));
        ASSERT_TRUE(terminal.WaitUntil([&] { return IsPausing(terminal); })) << terminal.ScreenText();
        terminal.Write("\x03");
        ASSERT_TRUE(terminal.WaitForText("Terminate batch job (Y/N)?")) << terminal.ScreenText();
        terminal.Write("y");
        ASSERT_TRUE(terminal.WaitExit());

        EXPECT_EQ(terminal.ExitCode(), 0);
        const std::string screen = terminal.ScreenText();
        EXPECT_NE(screen.find("^C"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Terminate batch job (Y/N)? Y"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("not reached"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("goes on"), std::string::npos) << screen;
        const std::vector<std::string> log = ShellLog();
        if (c.restarts) {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[1], "menu=MAIN|cwd=" + menus + "|drives=" + Mapping());
            EXPECT_NE(screen.find("shell came back"), std::string::npos) << screen;
        } else
            EXPECT_EQ(log.size(), 1u);
    }
}

}   // namespace
