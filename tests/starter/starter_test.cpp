// The starter qbk as a user meets it: run as its own process on a fixture with
// two drives, with a fake shell that leaves a given RN.BAT and exit code, and
// host programs that report their arguments and working directory.
#include "support/starter_fixture.h"

namespace
{

TEST_F(StarterTest, ProgramLineRunsTheHostFileItsDosNameNamesInTheBatchsDirectory)
{
    // Every program lives in D:\SUB and is reached the way a process line names it.
    WriteReportingScript(programs + "/SUB/TOOL.COM");
    WriteReportingScript(programs + "/SUB/Report.Bin");
    WriteReportingScript(programs + "/SUB/longtoolname.sh");
    WriteReportingScript(programs + "/SUB/greet");
    WriteText(programs + "/SUB/reporter", ReadText(QBK_BUILD_DIR "/fake_report"), 0755);

    struct ProgramCase
    {
        const char* line;
        const char* reported;   // arguments as the program got them
    };
    const ProgramCase cases[] = {
        {"TOOL.COM README.TXT", "README.TXT|"},   // a script under its own 8.3 name
        {"tool a  b ", "a|b|"},                   // extension found, any case, arguments split at spaces
        {"REPORT.BIN x", "x|"},                   // a mixed-case host name
        {"LONGTO~1.SH one two", "one|two|"},      // a long host name by its alias
        {"GREET.EXE hello", "hello|"},            // an extensionless host script as NAME.EXE
        {"REPORTER.EXE -v --all", "-v|--all|"},   // an extensionless host executable
        {"Reporter.Exe ", ""},                    // no parameters: no empty argument either
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.line);
        unlink(report.c_str());
        unlink((control + "/log").c_str());
        ShellRun(1, Batch({"@ECHO OFF", "D:", "CD \\SUB", c.line}));
        const StarterRun run = RunQbk({}, menus);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadText(report), std::string(c.reported) + "@" + programs + "/SUB\n");
    }
}

// The starter reads the aliases kept beside the menus, as the shell does: an
// alias a process names runs the program it was given to, though a neighbour
// that came later would take that alias were it computed afresh.
TEST_F(StarterTest, AProgramLineRunsTheFileItsKeptAliasWasGivenTo)
{
    WriteReportingScript(programs + "/SUB/longtoolname.sh");
    WriteText(programs + "/SUB/longtoolaaa.sh", "#!/bin/sh\nprintf 'neighbour\\n' >> '" + report + "'\n", 0755);
    struct TableCase
    {
        const char* what;
        bool table;
        const char* reported;
    };
    const TableCase cases[] = {
        {"kept", true, "one|@"},
        {"computed", false, "neighbour\n"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(report.c_str());
        unlink((control + "/log").c_str());
        unlink((menus + "/QBKNAMES.DAT").c_str());
        if (c.table)
            WriteText(menus + "/QBKNAMES.DAT",
                      programs + "/SUB" + '\0' + "longtoolname.sh" + '\0' + "LONGTO~1.SH" + '\0');
        ShellRun(1, Batch({"@ECHO OFF", "D:", "CD \\SUB", "LONGTO~1.SH one"}));
        const StarterRun run = RunQbk({}, menus);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(ReadText(report).rfind(c.reported, 0), 0u) << ReadText(report) << run.err;
    }
}

TEST_F(StarterTest, ProgramsThatFailOrCannotRunDoNotStopTheBatch)
{
    WriteReportingScript(menus + "/FAILS.EXE", 3);
    WriteText(menus + "/NOTPROG.COM", "not a program\n", 0644);
    ShellRun(1, Batch({"@ECHO OFF", "FAILS first", "NOTPROG", "FAILS second", "ECHO done"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadText(report), "first|@" + menus + "\nsecond|@" + menus + "\n");
    EXPECT_EQ(run.out, "done\n");
    EXPECT_EQ(CountOf(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find("NOTPROG"), std::string::npos) << run.err;
}

TEST_F(StarterTest, CallRunsABatchWithItsArgumentsAndComesBack)
{
    WriteText(menus + "/SUB/INNER.BAT", Batch({"@ECHO OFF", "ECHO %0 got %1 and %2, not %3", "ECHO 100%%"}));
    // A batch in LF-only lines, named without CALL and without .BAT.
    WriteText(menus + "/SUB/plain.bat", "@ECHO OFF\nECHO plain %1\n");
    // A batch that leaves its drive is still read from where it was found.
    WriteText(menus + "/SUB/AWAY.BAT", Batch({"@ECHO OFF", "D:", "ECHO read on after leaving C:"}));
    ShellRun(1, Batch({"@ECHO OFF", "CD SUB", "CALL INNER one two", "ECHO back in %0", "PLAIN x", "CALL inner.bat",
                       "CALL \\SUB\\AWAY", "ECHO end"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "INNER got one and two, not \n100%\nback in RN\nplain x\ninner.bat got  and , not \n"
                       "100%\nread on after leaving C:\nend\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(StarterTest, BatchThatCallsItselfEndsWithAMessage)
{
    WriteText(menus + "/LOOP.BAT", Batch({"@ECHO OFF", "CALL LOOP"}));
    ShellRun(1, Batch({"@ECHO OFF", "CALL LOOP", "ECHO after the loop"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "after the loop\n");
    EXPECT_EQ(CountOf(run.err, "\n"), 1) << run.err;
}

TEST_F(StarterTest, TypedCommandGoesToTheHostShellInTheCurrentDirectory)
{
    ShellRun(1, Batch({"@ECHO OFF", "CD SUB", " printf 'typed %s\\n' $((40+2)) > typed.txt && pwd -P >> typed.txt",
                       "no-such-command-here", "ECHO still running"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadText(menus + "/SUB/typed.txt"), "typed 42\n" + menus + "/SUB\n");
    EXPECT_EQ(run.out, "still running\n");
    EXPECT_NE(run.err.find("no-such-command-here"), std::string::npos) << run.err;
}

TEST_F(StarterTest, QbkLineStartsTheShellAgainOnItsMenuFromTheCurrentDirectory)
{
    ShellRun(1, Batch({"@ECHO OFF", "ECHO Loading Tools", "CD SUB ", "qbk Tools", "ECHO not reached",
                       "printf x > not-reached.txt"}));
    ShellRun(2, Batch({"@ECHO OFF", "CD\\", "ECHO GoodBye."}));

    const StarterRun run = RunQbk({"MAIN"}, menus);

    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> log = ShellLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "menu=MAIN|cwd=" + menus + "|drives=" + Mapping());
    EXPECT_EQ(log[1], "menu=Tools|cwd=" + menus + "/SUB|drives=" + Mapping());
    EXPECT_EQ(run.out, "Loading Tools\nGoodBye.\n");
    EXPECT_FALSE(Exists(menus + "/SUB/not-reached.txt"));
}

TEST_F(StarterTest, RestartLinesComeBackToTheStartDirectoryWithoutAMapping)
{
    // Without a mapping C: is where qbk started, and every shell it starts must agree.
    ShellRun(1, Batch({"@ECHO OFF", "CD SUB", "C:", "CD\\ ", "Qbk NEXT"}));
    ShellRun(2, Batch({"@ECHO OFF", "pwd -P"}));

    const StarterRun run = RunQbk({}, menus, false);

    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> log = ShellLog();
    ASSERT_EQ(log.size(), 2u);
    const std::string drives = log[0].substr(log[0].find("|drives=") + 8);
    EXPECT_EQ(drives.rfind("C=" + menus + ":", 0), 0u) << drives;
    EXPECT_EQ(log[0], "menu=|cwd=" + menus + "|drives=" + drives);
    EXPECT_EQ(log[1], "menu=NEXT|cwd=" + menus + "|drives=" + drives);
    EXPECT_EQ(run.out, menus + "\n");
}

TEST_F(StarterTest, ShellEndingWithAnErrorEndsQbkWithItsCodeAndTheBatchUnrun)
{
    for (int code : {1, 100}) {
        SCOPED_TRACE(code);
        unlink((control + "/log").c_str());
        ShellRun(1, Batch({"@ECHO OFF", "printf ran > ran.marker", "Qbk MAIN"}), code);

        const StarterRun run = RunQbk({"MAIN"}, menus);

        EXPECT_EQ(run.exitCode, code);
        EXPECT_FALSE(Exists(menus + "/ran.marker"));
        EXPECT_EQ(ShellLog().size(), 1u);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(StarterTest, EchoShowsLinesWithAPromptUntilTurnedOff)
{
    ShellRun(1, Batch({"ECHO first", "@ECHO OFF", "ECHO second", "REM quiet", "ECHO ON", "REM shown", "@ECHO third",
                       "echo.", "ECHO", "  cd  sub", "ECHO  two spaces kept", "@echo off", "ECHO"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "C:\\>ECHO first\nfirst\n"
                       "second\n"
                       "C:\\>REM shown\n"
                       "third\n"
                       "C:\\>echo.\n\n"
                       "C:\\>ECHO\nECHO is on.\n"
                       "C:\\>cd  sub\n"
                       "C:\\SUB>ECHO  two spaces kept\n two spaces kept\n"
                       "ECHO is off.\n");
}

TEST_F(StarterTest, DriveAndDirectoryChangesMoveDosAndTheHostTogether)
{
    ShellRun(1, Batch({"@ECHO OFF", "cd sub", "CD", "CD..", "CD", "D:", "CHDIR \\SUB\\DEEP ", "CD", "pwd -P",
                       "C:", "CD", "CD D:", "CD \\NOWHERE", "Q:", "CD", "CD SUB\\..\\SUB", "pwd -P"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "C:\\SUB\nC:\\\nD:\\SUB\\DEEP\n" + programs + "/SUB/DEEP\nC:\\\nD:\\SUB\\DEEP\nC:\\\n" + menus +
                           "/SUB\n");
    // The directory that does not exist and the drive that is not mapped: one message each.
    EXPECT_EQ(CountOf(run.err, "\n"), 2) << run.err;
}

TEST_F(StarterTest, ShellProgramIsFoundBesideQbk)
{
    const std::string bin = root + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    WriteText(bin + "/qbk", ReadText(QBK_BUILD_DIR "/qbk"), 0755);
    WriteText(bin + "/qbkshell", ReadText(QBK_BUILD_DIR "/fake_qbkshell"), 0755);
    ShellRun(1, Batch({"@ECHO OFF", "ECHO from beside"}));

    const StarterRun run = RunQbk({"START"}, menus, true, bin + "/qbk", false);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "from beside\n");
    EXPECT_EQ(ShellLog().size(), 1u);
}

TEST_F(StarterTest, ShellEndedByASignalIsReportedAndQbkEndsWithItsCode)
{
    const std::string bin = root + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    WriteText(bin + "/qbk", ReadText(QBK_BUILD_DIR "/qbk"), 0755);
    // It dies with half a batch written into the folder it was given.
    WriteText(bin + "/qbkshell",
              "#!/bin/sh\nprintf 'printf ran > ran.marker' > \"$QBK_BATCH_DIR/RN.BAT\"\nkill -SEGV $$\n", 0755);
    WriteText(menus + "/RN.BAT", Batch({"printf ran > ran.marker"}));

    const StarterRun run = RunQbk({"MAIN"}, menus, true, bin + "/qbk", false);

    EXPECT_EQ(run.exitCode, 128 + SIGSEGV);
    EXPECT_NE(run.err.find("qbk: the menu shell was ended by signal 11"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(menus + "/ran.marker"));
    EXPECT_TRUE(RuntimeEmpty()) << "the private folder was left behind";
}

// A text of a menu must not drive the user's terminal: the bytes of the control
// range show as the glyphs the menu screen shows for them.
TEST_F(StarterTest, EchoShowsControlBytesAsTheirGlyphs)
{
    ShellRun(1, Batch({"@ECHO OFF", "ECHO \x1b]2;title\x07\x1b[?1000h a\tb\rc\x7f\x01 \x80"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "\u2190]2;title\u2022\u2190[?1000h a\u25CBb\u266Ac\u2302\u263A \u00C7\n");
}

// The loading line as the shell writes it: the look-alikes of <, > and | show as
// their glyphs, %% as one %, and nothing is redirected, piped or expanded.
TEST_F(StarterTest, TheInertLoadingLineShowsTheDescriptionAsTyped)
{
    ShellRun(1, Batch({"@ECHO OFF", "ECHO Loading Tom \xAF out.txt \xB3 more %%PATH%% \xAEin %%1"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Loading Tom \u00BB out.txt \u2502 more %PATH% \u00ABin %1\n");
    EXPECT_FALSE(Exists(menus + "/out.txt"));
    EXPECT_FALSE(Exists(menus + "/OUT.TXT"));
}

TEST_F(StarterTest, OverlongLinesAreCutAndAnEndOfFileMarkEndsTheBatch)
{
    ShellRun(1, "@ECHO OFF\r\nECHO " + std::string(300, 'x') +
                    "\r\nECHO next\r\n\x1A"
                    "ECHO hidden\r\n");

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string(250, 'x') + "\nnext\n");
}

// Lines that end near, across and far past a block of the file as it is read.
TEST_F(StarterTest, LinesOfAnyLengthFollowEachOtherWhereverTheFileIsCut)
{
    for (const std::size_t length : {4070u, 4090u, 4100u, 5000u, 9000u}) {
        SCOPED_TRACE(length);
        unlink((control + "/log").c_str());
        ShellRun(1, "@ECHO OFF\r\nECHO " + std::string(length, 'x') + "\r\nECHO next\r\nECHO " +
                        std::string(length, 'y') + "\nECHO last");

        const StarterRun run = RunQbk({}, menus);

        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, std::string(250, 'x') + "\nnext\n" + std::string(250, 'y') + "\nlast\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(StarterTest, ShellThatLeavesNoBatchEndsQbkWithZeroAndSaysSo)
{
    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ShellLog().size(), 1u);
    EXPECT_NE(run.err.find("RN.BAT"), std::string::npos) << run.err;
}

TEST_F(StarterTest, BatchLeftByAnEarlierRunIsNeverRunAgain)
{
    WriteText(menus + "/rn.bat", Batch({"@ECHO OFF", "printf ran > ran.marker", "Qbk MAIN"}));

    const StarterRun run = RunQbk({"MAIN"}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(Exists(menus + "/ran.marker"));
    EXPECT_EQ(ShellLog().size(), 1u);
}

// The batch qbk runs is the one its own shell wrote into a folder of this run's
// alone: a batch in the menu directory is neither run nor touched, the folder
// is the user's only while the shell runs, and it is gone once qbk ends.
TEST_F(StarterTest, TheBatchLivesInAPrivateFolderOfTheRunAndNeverInTheMenuDirectory)
{
    const std::string old = Batch({"@ECHO OFF", "printf ran > ran.marker", "Qbk MAIN"});
    WriteText(menus + "/RN.BAT", old, 0444);
    const std::string listing = control + "/listing";
    const std::string line = "stat -c '%a %u %n' '" + runtime + "'/* > '" + listing +
                             "'; printf '[%s]' \"$QBK_BATCH_DIR\" >> '" + listing + "'";
    ShellRun(1, Batch({"@ECHO OFF", line.c_str()}));

    const StarterRun run = RunQbk({"MAIN"}, menus);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(Exists(menus + "/ran.marker"));
    EXPECT_EQ(ReadText(menus + "/RN.BAT"), old);
    EXPECT_EQ(ShellLog().size(), 1u);
    // One folder while the batch ran, mode 700 and the user's; the batch's programs
    // are not told where it is.
    const std::string seen = ReadText(listing);
    EXPECT_EQ(seen.rfind("700 " + std::to_string(geteuid()) + " " + runtime + "/qbk-", 0), 0u) << seen;
    EXPECT_EQ(CountOf(seen, "\n"), 1) << seen;
    EXPECT_NE(seen.find("\n[]"), std::string::npos) << seen;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(RuntimeEmpty()) << "the private folder was left behind";
}

TEST_F(StarterTest, LaunchedProgramHasTheTerminalAndCtrlCOrCtrlZReachOnlyIt)
{
    WriteText(menus + "/fg", ReadText(QBK_BUILD_DIR "/fake_foreground"), 0755);
    ShellRun(1, Batch({"@ECHO OFF", "FG.EXE", "ECHO after the first", "FG", "ECHO after the second"}));

    PtyTerminal terminal;
    PtyOptions options;
    options.workingDirectory = menus;
    options.environment = {"QBK_SHELL=" QBK_BUILD_DIR "/fake_qbkshell", "FAKE_SHELL_DIR=" + control,
                           "FAKE_REPORT_FILE=" + report, "QBK_DRIVES=" + Mapping()};
    ASSERT_TRUE(terminal.Start(QBK_BUILD_DIR "/qbk", {}, options));

    ASSERT_TRUE(terminal.WaitForText("waiting"));
    terminal.Write("\x03");   // Ctrl+C while the first program waits for a line
    ASSERT_TRUE(terminal.WaitForText("after the first"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return CountOf(terminal.ScreenText(), "waiting") == 2; }));
    // Ctrl+Z stops the second one; a starter the user's shell does not manage resumes it.
    terminal.Write("\x1a");
    terminal.Write("done\r");
    ASSERT_TRUE(terminal.WaitExit());

    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_NE(terminal.ScreenText().find("after the second"), std::string::npos) << terminal.ScreenText();
    EXPECT_EQ(ReadText(report), "foreground\nforeground\n");
}

TEST_F(StarterTest, PauseWaitsForOneWholeKeyAndGivesTheTerminalBackAsItWas)
{
    // What the first key leaves unread would reach the line the host shell reads.
    ShellRun(1, Batch({"@ECHO OFF", "PAUSE", " read line; echo \"got[$line]\"", "pause", "ECHO after"}));
    PtyTerminal terminal;
    ASSERT_TRUE(StartInTerminal(terminal));

    ASSERT_TRUE(terminal.WaitUntil([&] { return IsPausing(terminal); })) << terminal.ScreenText();
    // One key of three bytes, and what is typed after it belongs to the next program.
    terminal.Write(TerminalKey("Up") + "typed\r");
    ASSERT_TRUE(terminal.WaitForText("got[typed]")) << terminal.ScreenText();

    // Ctrl+C asks, and only a yes or a no answers: no goes on with the batch.
    const std::size_t secondAt = terminal.Output().find("got[typed]");
    ASSERT_TRUE(terminal.WaitUntil([&] { return IsPausing(terminal, secondAt); })) << terminal.ScreenText();
    terminal.Write("\x03");
    ASSERT_TRUE(terminal.WaitForText("Terminate batch job (Y/N)?")) << terminal.ScreenText();
    terminal.Write("x");
    terminal.Write("n");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_NE(terminal.ScreenText().find("Terminate batch job (Y/N)? N"), std::string::npos) << terminal.ScreenText();
    EXPECT_NE(terminal.ScreenText().find("after"), std::string::npos) << terminal.ScreenText();
    const termios modes = terminal.Modes();
    const termios fresh = FreshTerminalModes();
    EXPECT_EQ(modes.c_lflag, fresh.c_lflag);
    EXPECT_EQ(modes.c_iflag, fresh.c_iflag);
    EXPECT_EQ(modes.c_cc[VMIN], fresh.c_cc[VMIN]);
}

TEST_F(StarterTest, QbkEndedDuringAPauseLeavesTheTerminalAsItWas)
{
    ShellRun(1, Batch({"@ECHO OFF", "PAUSE", "ECHO after"}));
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        unlink((control + "/log").c_str());
        PtyTerminal terminal;
        ASSERT_TRUE(StartInTerminal(terminal));
        ASSERT_TRUE(terminal.WaitUntil([&] { return IsPausing(terminal); })) << terminal.ScreenText();
        terminal.Signal(signalNumber);
        ASSERT_TRUE(terminal.WaitExit());
        EXPECT_EQ(terminal.TermSignal(), signalNumber);
        EXPECT_EQ(terminal.Modes().c_lflag, FreshTerminalModes().c_lflag);
        EXPECT_EQ(terminal.Output().find("after"), std::string::npos);
    }
}

TEST_F(StarterTest, ClsClearsTheTerminalAndLeavesARedirectedOutputText)
{
    ShellRun(1, Batch({"@ECHO OFF", "ECHO one", "CLS", "ECHO two"}));
    PtyTerminal terminal;
    ASSERT_TRUE(StartInTerminal(terminal));
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.RowText(1).rfind("two", 0), 0u) << terminal.ScreenText();
    EXPECT_EQ(terminal.ScreenText().find("one"), std::string::npos) << terminal.ScreenText();

    // Without a terminal a PAUSE shows its prompt and goes on; CLS writes nothing.
    unlink((control + "/log").c_str());
    ShellRun(1, Batch({"@ECHO OFF", "ECHO one", "CLS", "PAUSE", "ECHO two"}));
    const StarterRun run = RunQbk({}, menus);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "one\n" + std::string(pausePrompt) + "\ntwo\n");
    EXPECT_EQ(run.err, "");
}

// The shell's screen comes back right after the batch: a line that could not run
// leaves its message standing until a key is pressed. A program's own exit code is
// no failure of the line.
TEST_F(StarterTest, ALineThatCannotRunShowsItsMessageAndWaitsForAKey)
{
    WriteReportingScript(menus + "/FAILS.EXE", 3);
    WriteText(menus + "/NOTPROG.COM", "not a program\n", 0644);
    WriteText(menus + "/plain.txt", "echo not executable\n", 0644);
    struct LineCase
    {
        const char* line;
        const char* message;   // what stands above the prompt; empty: no pause
    };
    const LineCase cases[] = {
        {"no-such-command-here", "no-such-command-here: not found"},   // the host shell's 127
        {" ./plain.txt", "Permission denied"},                         // the host shell's 126
        {"NOTPROG", "qbk: cannot run NOTPROG"},                        // a file that does not execute
        {"CD \\NOWHERE", "qbk: invalid directory \\NOWHERE"},
        {"Q:", "qbk: invalid drive Q:"},
        {"FAILS", ""},   // ran, ended with 3
        {" exit 5", ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        unlink((control + "/log").c_str());
        ShellRun(1, Batch({"@ECHO OFF", c.line, "ECHO after the line"}));
        PtyTerminal terminal;
        ASSERT_TRUE(StartInTerminal(terminal));
        if (c.message[0] != '\0') {
            ASSERT_TRUE(terminal.WaitUntil([&] { return IsPausing(terminal); })) << terminal.Output();
            const std::string& out = terminal.Output();
            const std::size_t message = out.find(c.message);
            EXPECT_NE(message, std::string::npos) << out;
            EXPECT_LT(message, out.find(pausePrompt)) << out;
            EXPECT_EQ(out.find("after the line"), std::string::npos) << out;
            terminal.Write(" ");
        }
        ASSERT_TRUE(terminal.WaitExit());
        EXPECT_EQ(terminal.ExitCode(), 0);
        EXPECT_NE(terminal.Output().find("after the line"), std::string::npos) << terminal.Output();
        EXPECT_EQ(CountOf(terminal.Output(), pausePrompt), c.message[0] != '\0' ? 1 : 0) << terminal.Output();
    }
}

TEST_F(StarterTest, EndingSignalEndsTheRunningProgramFirstAndThenQbkWithTheBatchUnfinished)
{
    WriteText(menus + "/fg", ReadText(QBK_BUILD_DIR "/fake_foreground"), 0755);
    // The command line runs through the host's shell, which gives its own number to fg.
    ShellRun(1, Batch({"@ECHO OFF", "printf %s $$ > child.pid; exec ./fg", "ECHO after the program"}));

    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        std::remove((control + "/log").c_str());
        std::remove((menus + "/child.pid").c_str());
        PtyTerminal terminal;
        PtyOptions options;
        options.workingDirectory = menus;
        options.environment = {"QBK_SHELL=" QBK_BUILD_DIR "/fake_qbkshell", "FAKE_SHELL_DIR=" + control,
                               "FAKE_REPORT_FILE=" + report, "QBK_DRIVES=" + Mapping(), "XDG_RUNTIME_DIR=" + runtime};
        ASSERT_TRUE(terminal.Start(QBK_BUILD_DIR "/qbk", {}, options));
        ASSERT_TRUE(terminal.WaitForText("waiting"));
        const pid_t program = std::atoi(ReadText(menus + "/child.pid").c_str());
        ASSERT_GT(program, 0);

        terminal.Signal(signalNumber);
        ASSERT_TRUE(terminal.WaitExit()) << signalNumber;

        EXPECT_EQ(terminal.TermSignal(), signalNumber);
        EXPECT_EQ(terminal.ScreenText().find("after the program"), std::string::npos);
        // qbk waited for its program: nothing of it is left, not even a zombie.
        EXPECT_FALSE(Exists("/proc/" + std::to_string(program))) << signalNumber;
        if (Exists("/proc/" + std::to_string(program)))
            kill(program, SIGKILL);
        // Nor of its private folder.
        EXPECT_TRUE(RuntimeEmpty()) << "the private folder was left behind at " << signalNumber;
    }
}

TEST_F(StarterTest, ContinuedInTheBackgroundQbkLeavesTheTerminalToTheUsersShell)
{
    WriteText(menus + "/fg", ReadText(QBK_BUILD_DIR "/fake_foreground"), 0755);
    ShellRun(1, Batch({"@ECHO OFF", "FG", "ECHO after the program"}));

    PtyTerminal terminal;
    PtyOptions options;
    options.jobControl = true;
    options.shellTakesTerminalOnStop = true;
    options.workingDirectory = menus;
    options.environment = {"QBK_SHELL=" QBK_BUILD_DIR "/fake_qbkshell", "FAKE_SHELL_DIR=" + control,
                           "FAKE_REPORT_FILE=" + report, "QBK_DRIVES=" + Mapping()};
    ASSERT_TRUE(terminal.Start(QBK_BUILD_DIR "/qbk", {}, options));
    ASSERT_TRUE(terminal.WaitForText("waiting"));
    terminal.Write("\x1a");   // Ctrl+Z: the program stops, qbk with it, the shell has the terminal
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return terminal.Stopped() && terminal.ForegroundGroup() > 0 && terminal.ForegroundGroup() != terminal.Pid();
    }));

    // As "bg" does: the line typed now is the shell's, not the program's.
    terminal.Signal(SIGCONT);
    terminal.Write("for the shell\r");
    // The program needs the terminal to read, so it stops again, and qbk with it;
    // given the terminal, it would take that line and the batch would end. Either
    // way qbk comes to rest, stopped or ended, however long a loaded machine takes.
    EXPECT_TRUE(terminal.WaitUntil([&] { return terminal.Stopped() || !terminal.Running(); }));
    EXPECT_TRUE(terminal.Stopped());
    EXPECT_EQ(terminal.ScreenText().find("after the program"), std::string::npos) << terminal.ScreenText();
    terminal.Signal(SIGKILL);
}

// A mapping that maps nothing, or an entry that maps no drive, is refused by
// both programs alike before anything runs, naming the entry.
TEST_F(StarterTest, ADriveMappingWithAnEntryThatIsNotADriveIsRefused)
{
    ShellRun(1, Batch({"@ECHO OFF", "ECHO ran"}));
    struct MappingCase
    {
        std::string value;
        std::string badEntry;
    };
    const MappingCase cases[] = {
        {"garbage", "garbage"},       {"::::", "::::"},           {"C=", "C="}, {"C=" + menus + ":D=", "D="},
        {"1=" + menus, "1=" + menus}, {"C" + menus, "C" + menus},
    };
    for (const MappingCase& c : cases)
        for (const char* program : {"qbk", "qbkshell"}) {
            SCOPED_TRACE(c.value + " for " + program);
            unlink((control + "/log").c_str());
            drives = c.value;
            const StarterRun run = RunQbk({}, menus, true, std::string(QBK_BUILD_DIR "/") + program);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.err,
                      std::string(program) + ": QBK_DRIVES: \"" + c.badEntry + "\" is not a drive mapping X=path\n");
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(ShellLog().empty()) << "the shell ran";
        }
    // Host paths may hold ':' and '=' where no new drive starts.
    drives = "C=" + menus + ":D=" + programs + "/odd:x=1";
    ASSERT_EQ(mkdir((programs + "/odd:x=1").c_str(), 0755), 0);
    const StarterRun run = RunQbk({}, menus);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "ran\n");
}

// The shell alone takes the batch folder it is told of only when it is the
// user's alone; anything else is refused before anything is drawn or written.
TEST_F(StarterTest, TheShellRefusesABatchFolderThatIsNotTheUsersAlone)
{
    const std::string alone = root + "/alone";
    ASSERT_EQ(mkdir(alone.c_str(), 0700), 0);
    ASSERT_EQ(symlink(alone.c_str(), (root + "/link").c_str()), 0);
    for (const std::string& folder : {runtime, root + "/link", menus + "/RN.BAT"}) {
        SCOPED_TRACE(folder);
        moreEnvironment = {"QBK_BATCH_DIR=" + folder};
        const StarterRun run = RunQbk({}, menus, true, QBK_BUILD_DIR "/qbkshell");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "qbkshell: QBK_BATCH_DIR is not a folder of this user's alone (mode 700): " + folder + "\n");
        EXPECT_FALSE(Exists(folder + "/RN.BAT"));
    }
    // The user's own folder passes; here the shell then finds no terminal.
    moreEnvironment = {"QBK_BATCH_DIR=" + alone};
    const StarterRun run = RunQbk({}, menus, true, QBK_BUILD_DIR "/qbkshell");
    EXPECT_EQ(run.err.find("QBK_BATCH_DIR"), std::string::npos) << run.err;
}

}   // namespace
