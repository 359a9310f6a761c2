// The batch language as DOS runs it, batch by batch. For GOTO, IF, SET, SHIFT,
// ECHO and the arguments of CALL the output expected is what a DOS shell printed
// for the same file; FOR, which that shell lacks, follows DOS's own rules; the
// messages are this interpreter's. Where the host's programs meet the language
// (arguments, the environment, the lines for the host's shell) the host's way holds.
#include "support/starter_fixture.h"

namespace
{

class BatchLanguageTest : public StarterTest
{
protected:
    void SetUp() override
    {
        StarterTest::SetUp();
        for (const char* name : {"A.TXT", "B.TXT", "C.DAT", "longfilename.txt"})
            WriteText(menus + "/" + name, "x");
        WriteText(menus + "/EXIT5.COM", "#!/bin/sh\nexit 5\n", 0755);
        WriteText(menus + "/EXIT0.COM", "#!/bin/sh\nexit 0\n", 0755);
        WriteText(menus + "/NOTPROG.COM", "not a program\n", 0644);
        // Shows each argument it got in brackets, on one line.
        WriteText(menus + "/showargs", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\necho\n", 0755);
    }
};

struct BatchCase
{
    const char* what;
    std::vector<const char*> lines;   // after @ECHO OFF
    std::string out;
    std::string err;
};

TEST_F(BatchLanguageTest, BatchesPrintWhatDosPrintsForThem)
{
    WriteText(menus + "/ARGS.BAT", Batch({"@ECHO OFF", "ECHO [%0] [%1] [%2] [%3]"}));
    WriteText(menus + "/SHIFTS.BAT", Batch({"@echo off", "echo %1 %2 %3", "shift", "echo %0 %1 %2 %3", "shift", "shift",
                                            "echo [%0] [%1]", "shift", "echo [%0] [%1]"}));
    WriteText(menus + "/EACH.BAT", Batch({"@ECHO OFF", ":LOOP", "IF \"%1\"==\"\" GOTO END", "ECHO %1", "SHIFT",
                                          "GOTO LOOP", ":END", "ECHO done"}));
    const BatchCase cases[] = {
        {"goto skips to its label", {"GOTO L1", "ECHO skipped", ":L1", "ECHO after"}, "after\n", ""},
        {"labels in any case, with a colon, the first match",
         {"goto :l2", "echo no", ":l2 with words", "echo two", "goto end", ":L2", "echo second", ":END"},
         "two\n",
         ""},
        {"a missing label ends the batch", {"GOTO nowhere", "ECHO after"}, "", "qbk: Label not found\n"},
        {"a loop of shifts", {"CALL EACH a b c", "ECHO back"}, "a\nb\nc\ndone\nback\n", ""},
        {"every form of IF",
         {"if exist a.txt echo 1 exists",
          "if not exist a.txt echo 2 wrong",
          "if exist nope.txt echo 3 wrong",
          "if not exist nope.txt echo 4 notexist",
          "if exist *.txt echo 5 wild",
          "EXIT5",
          "if errorlevel 5 echo 6 el5",
          "if errorlevel 6 echo 7 wrong",
          "if not errorlevel 6 echo 8 not6",
          "if errorlevel 0 echo 9 el0",
          "EXIT0",
          "if errorlevel 1 echo 10 wrong",
          "if \"%1\"==\"\" echo 12 empty",
          "if NOT a==b echo 13 nota",
          "if a==A echo 14 wrong-case",
          "if a == a echo 15 spaced",
          "if a== a echo 16 spaced2",
          "IF a==a IF b==b ECHO 17 nested",
          "if exist a.txt goto yes",
          "echo 18 wrong",
          ":yes",
          "echo 19 done"},
         "1 exists\n4 notexist\n5 wild\n6 el5\n8 not6\n9 el0\n12 empty\n13 nota\n15 spaced\n16 spaced2\n17 nested\n"
         "19 done\n",
         ""},
        {"IF, FOR and SET not in DOS's shape are the host shell's",
         {" if true; then printf 'sh-if\\n'; fi", "for x in 1 2; do printf \"sh$x\\n\"; done",
          "set -- a b; printf 'sh-set %s\\n' \"$2\""},
         "sh-if\nsh1\nsh2\nsh-set b\n",
         ""},
        {"ERRORLEVEL stays when nothing could start",
         {"EXIT5", "NOTPROG", "if errorlevel 5 echo kept", " exit 3", "if errorlevel 3 if not errorlevel 4 echo three"},
         "kept\nthree\n",
         "qbk: cannot run NOTPROG: Permission denied\n"},
        {"SET and %NAME%",
         {"set foo=bar baz", "echo [%foo%]", "set Foo=", "echo [%foo%]", "set a=1=2", "echo [%a%]", "echo %a%%a%",
          "echo 50%% off", "echo [%NONE%]", "set x=EC", "set y=HO", "%x%%y% composed"},
         "[bar baz]\n[]\n[1=2]\n1=21=2\n50% off\n[]\ncomposed\n",
         ""},
        {"FOR over words and DOS names",
         {"for %%v in (a b c) do echo [%%v]", "for %%v in (*.txt) do echo file %%v",
          "for %%v in (a,b;c) do echo sep %%v", "for %%V in (x) do echo case %%v",
          "for %%v in (*.nope) do echo none %%v", "for %%v in () do echo empty %%v",
          "for %%v in (a b) do if %%v==b echo if %%v", "for %%v in (x y) do goto out", "echo not here", ":out",
          "FOR %%v IN (*.DAT) DO FOR %%w IN (1) DO ECHO %%w"},
         "[a]\n[b]\n[c]\nfile A.TXT\nfile B.TXT\nfile LONGFI~1.TXT\nsep a\nsep b\nsep c\ncase x\nif b\n",
         "qbk: FOR cannot be nested\n"},
        {"SHIFT", {"CALL SHIFTS one two three"}, "one two three\none two three \n[three] []\n[] []\n", ""},
        {"CALL splits its arguments at blanks, a quoted part whole",
         {"CALL ARGS a,b \"e f\" g", "ARGS.BAT x"},
         "[ARGS] [a,b] [e f] [g]\n[ARGS.BAT] [x] [] []\n",
         ""},
        {"a missing batch and ECHO alone",
         {"CALL MISSING.BAT", "MISSING.BAT", "ECHO"},
         "ECHO is off.\n",
         "qbk: batch file not found: MISSING.BAT\nqbk: batch file not found: MISSING.BAT\n"},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((control + "/log").c_str());
        std::vector<const char*> lines = {"@ECHO OFF"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        std::string batch;
        for (const char* line : lines)
            batch += std::string(line) + "\r\n";
        ShellRun(1, batch);
        const StarterRun run = RunQbk({}, menus);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// A program found by its DOS name gets its arguments split at blanks, a quoted
// part as one argument without its quotes, after %NAME% is expanded; a line for
// the host's shell goes as typed and reads the batch's variables as $NAME.
TEST_F(BatchLanguageTest, ProgramsGetQuotedArgumentsAndTheBatchsEnvironment)
{
    ShellRun(1, Batch({"@ECHO OFF", "SHOWARGS \"two words\" x;y a=b", "showargs.exe a\"b c\"d \"\" ",
                       "SET WHO=two words", "SHOWARGS %WHO% \"+%A %d %B %Y\" 100%%",
                       " printf '%s|%s|%s\\n' \"$WHO\" %WHO% 100%%", "SET WHO=", " printf '[%s]\\n' \"$WHO\""}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "[two words][x;y][a=b]\n"
                       "[ab cd][]\n"
                       "[two][words][+%A %d %B %Y][100%]\n"
                       "two words|%WHO%|100%%\n"
                       "[]\n");
    EXPECT_EQ(run.err, "");
}

// As in DOS, the batch is read at its place in the file line by line: a line
// that rewrites the file or adds to it changes what runs next, also after
// lines read earlier in one go.
TEST_F(BatchLanguageTest, ABatchEditedByItsOwnLinesGoesOnWithWhatIsThereNow)
{
    // The first four lines are the same in both, so the place after them is too.
    const std::string head =
        Batch({"@ECHO OFF", "ECHO one", "REM read in one go with the lines above", " sh rewrite.sh"});
    WriteText(menus + "/EDITS.BAT", head + Batch({"ECHO old", "ECHO old too"}));
    WriteText(menus + "/new.txt", head + Batch({"ECHO new", " printf 'ECHO added\\r\\n' >> EDITS.BAT"}));
    WriteText(menus + "/rewrite.sh", "cat new.txt > EDITS.BAT\n");
    ShellRun(1, Batch({"@ECHO OFF", "CALL EDITS", "ECHO back"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "one\nnew\nadded\nback\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(BatchLanguageTest, SetAloneListsTheEnvironmentAndANameAloneItsValue)
{
    ShellRun(1, Batch({"@ECHO OFF", "SET lower=Mixed Case", "SET", "SET LOWER", "SET NOSUCHNAME", "ECHO end"}));

    const StarterRun run = RunQbk({}, menus);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\nLOWER=Mixed Case\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nQBK_DRIVES=" + Mapping() + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - std::string("LOWER=Mixed Case\nend\n").size()),
              "LOWER=Mixed Case\nend\n");
    EXPECT_EQ(run.err, "qbk: Environment variable not defined: NOSUCHNAME\n");
}

}   // namespace
