// A change that cannot be opened, staged, recovered or committed stops the
// program with the run-time error report naming the step, whichever caller met
// it: the report and the exit code are what the user and the starter go by.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "batch/batch_commands.h"
#include "batch/batch_line.h"
#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "menus/dir_listing.h"
#include "menus/menu_file.h"
#include "state/records.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

class ChangeFailureTest : public ShellTest
{
protected:
    // A change of GAMES.MNU whose commit record is on the disk but whose
    // files were never put in place, as a shell stopped after its decision
    // leaves it.
    void LeaveDecidedChange()
    {
        for (int n = 1; n < 100 && !std::filesystem::exists(directory + "/.qbk-change/COMMIT"); ++n)
            RunChild([&] {
                host.FailDosCallAfter(n - 1, dosWriteFault);
                OpenFileChange();
                WriteGames();
                EndFileChange();
            });
        ASSERT_TRUE(HasChangeLeftovers(directory));
        ASSERT_FALSE(HostFileExists("GAMES.MNU"));
        NewHost();
    }

    static void WriteGames()
    {
        RecordFile file;
        AssignFile(file, Text("GAMES.MNU"), menuRecordBytes);
        RewriteFile(file);
        MenuTitleRecord title;
        SetMenuText(title.title, Text("Games title"));
        WriteRecord(file, &title);
        CloseFile(file);
    }

    static void ReadMain()
    {
        RecordFile file;
        AssignFile(file, Text("MAIN.MNU"), menuRecordBytes);
        ResetFile(file, accessRead);
        CloseFile(file);
    }
};

struct HaltCase
{
    const char* name;
    std::function<void(ScriptedBackend&)> arm;   // the fault, on the child's host
    std::function<void()> action;
    const char* report;
    int exitCode;
};

// With a decided change left behind, whichever caller meets it first tries to
// finish it; a step of that finish failing stops the program where it is, and
// the change stays for the next start.
TEST_F(ChangeFailureTest, AFailingRecoveryStopsEveryCallerWithRecoverChange)
{
    WriteNumberedMenu("MAIN", 2);
    const std::vector<HaltCase> cases = {
        {"start-up", [](ScriptedBackend& h) { h.FailDosCallAfter(0, dosWriteFault); }, [] { RecoverFileChange(); },
         "Runtime error 29 at Recover change.\r\n", 29},
        {"change opening", [](ScriptedBackend& h) { h.FailDosCallAfter(0, dosWriteFault); }, [] { OpenFileChange(); },
         "Runtime error 29 at Recover change.\r\n", 29},
        {"change opening, tried", [](ScriptedBackend& h) { h.FailDosCallAfter(0, dosAccessDenied); },
         [] { TryOpenFileChange(0); }, "Runtime error 5 at Recover change.\r\n", 5},
        // The open's own call passes; the finish behind it fails.
        {"a reader's open", [](ScriptedBackend& h) { h.FailDosCallAfter(1, dosWriteFault); }, [] { ReadMain(); },
         "Runtime error 29 at Recover change.\r\n", 29},
        // The listing's own calls pass; the finish behind its find-first fails.
        {"a directory listing", [](ScriptedBackend& h) { h.FailDosCallAfter(3, dosWriteFault); },
         [] {
             int count = 0;
             ReadDirListing(Text("*.*"), Text(), 0, count);
         },
         "Runtime error 29 at Recover change.\r\n", 29},
        {"a batch's test for a file", [](ScriptedBackend& h) { h.FailDosCallAfter(1, dosWriteFault); },
         [] {
             BatchParameters parameters = MakeBatchParameters(Text("RN"), Text());
             RunCommand(Text("IF EXIST MAIN.MNU ECHO found"), parameters);
         },
         "Runtime error 29 at Recover change.\r\n", 29},
    };
    for (const HaltCase& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreDirectory(directory, {});
        WriteNumberedMenu("MAIN", 2);
        LeaveDecidedChange();
        if (HasFatalFailure())
            return;
        c.arm(host);
        const ProgramRun run = Run(c.action);
        EXPECT_EQ(run.output, c.report);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(HasChangeLeftovers(directory));
        EXPECT_FALSE(HostFileExists("GAMES.MNU"));
    }
}

TEST_F(ChangeFailureTest, AFailingLockCommitOrStagingStopsWithItsStep)
{
    WriteNumberedMenu("MAIN", 2);
    const std::string menuBytes = HostFile("MAIN.MNU");
    const std::vector<HaltCase> cases = {
        {"refused lock", [](ScriptedBackend& h) { h.RefuseLocks(ENOLCK); }, [] { OpenFileChange(); },
         "Runtime error 5 at Lock menu directory.\r\n", 5},
        {"refused lock, tried", [](ScriptedBackend& h) { h.RefuseLocks(EOPNOTSUPP); }, [] { TryOpenFileChange(0); },
         "Runtime error 5 at Lock menu directory.\r\n", 5},
        {"commit", [](ScriptedBackend&) {},
         [this] {
             OpenFileChange();
             RecordFile file;
             AssignFile(file, Text("MAIN.MNU"), menuRecordBytes);
             ResetFile(file);
             MenuTitleRecord title;
             SetMenuText(title.title, Text("Changed"));
             WriteRecord(file, &title);
             CloseFile(file);
             // The first step of the commit fails.
             host.FailDosCallAfter(0, dosWriteFault);
             EndFileChange();
         },
         "Runtime error 29 at Commit change.\r\n", 29},
        // The disk takes no file as long as the menu, so its copy for the
        // change cannot be made.
        {"staging a copy", [](ScriptedBackend&) {},
         [] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit small = {8, 8};
             setrlimit(RLIMIT_FSIZE, &small);
             OpenFileChange();
             RecordFile file;
             AssignFile(file, Text("MAIN.MNU"), menuRecordBytes);
             TryResetFile(file);
         },
         "Runtime error 29 at Stage change.\r\n", 29},
    };
    for (const HaltCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        c.arm(host);
        const ProgramRun run = Run(c.action);
        EXPECT_EQ(run.output, c.report);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(HostFile("MAIN.MNU"), menuBytes);
        EXPECT_FALSE(HasChangeLeftovers(directory));
    }
}

}   // namespace
