#include "starter/batch_runner.h"

#include "batch/batch_output.h"
#include "batch/batch_run.h"
#include "dos/batch_folder.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "hosts/host_console.h"
#include "hosts/host_programs.h"
#include "hosts/terminal_guard.h"

#include <string>

namespace
{

constexpr int shellNotStarted = 127;

// After a drive or directory change the host process stands where DOS does, so
// that the shell and the batch start in the directory DOS names.
void FollowCurrentDirectory()
{
    if (EnterCurrentHostDirectory() != dosOk)
        ReportLineFailure("cannot enter the host directory of", GetDirectory(0));
}

}   // namespace

// ---- The starter's run ----

namespace
{

constexpr int oldBatchStaysExitCode = 2;
constexpr int noBatchFolderExitCode = 2;

// The batch of this run: only one this run of the shell wrote may run, since
// the shell does not report a good-bye batch it failed to write and an older
// batch would start it again. False, with one message, when one stays.
bool RemoveOldBatch()
{
    if (const int error = RemoveBatchFile()) {
        ReportFailure("cannot remove the old batch " + BatchFilePath(), Text(), HostErrorText(error));
        return false;
    }
    return true;
}

// The private folder the shell writes the batch in, gone again at every way
// out the starter has.
bool MakePrivateBatchFolder()
{
    std::string folder;
    if (const int error = MakeBatchFolder(folder)) {
        ReportFailure("cannot make a private folder for the batch", Text(), HostErrorText(error));
        return false;
    }
    return true;
}

int RunShellAndBatches(const char* shellProgram, const Text& firstMenu)
{
    Text menu = firstMenu;
    KeyboardKnowledge keyboard = KeyboardKnowledge::unknown;
    for (;;) {
        if (!RemoveOldBatch())
            return oldBatchStaysExitCode;
        Text arguments[2];
        // Started as "qbk", the shell names itself so in what it tells the user.
        arguments[0] = "qbk";
        arguments[1] = menu;
        SaveTerminalModes();
        AnswerReport report;
        OpenAnswerReport(report, keyboard);
        // The folder is the shell's to know; a batch's programs never see it.
        OfferBatchFolder(true);
        const LaunchResult shell = RunHostProgram(shellProgram, arguments, menu.IsEmpty() ? 0 : 1);
        OfferBatchFolder(false);
        // Before anything else reads the terminal: no answer to the shell's question reaches a batch.
        keyboard = CloseAnswerReport(report, keyboard, shell.started && shell.endSignal == 0);
        if (!shell.started) {
            ReportFailure(std::string("cannot start ") + shellProgram, Text(), HostErrorText(shell.hostError));
            return shellNotStarted;
        }
        // A shell that failed left no batch of this run; an older one must not run again.
        // One that a signal ended (a crash, a kill) could not say why itself.
        if (shell.endSignal != 0) {
            // A shell killed outright left the terminal raw, on its alternate screen.
            GiveTerminalBackAfterShell();
            ReportFailure("the menu shell was ended by signal " + std::to_string(shell.endSignal), Text(),
                          HostSignalText(shell.endSignal));
        }
        if (shell.exitCode != 0)
            return shell.exitCode;

        ResetBatchRun();
        // The batch runs where the shell left it, beside the menus: the names
        // it runs resolve by the aliases kept there, as the shell resolved them.
        UseAliasTableHere();
        BatchParameters parameters = MakeBatchParameters("RN", Text());
        if (!RunHostBatch(BatchFilePath(), Text("RN.BAT"), parameters)) {
            ReportFailure("no RN.BAT to run from", GetDirectory(0));
            return 0;
        }
        if (!batchRun.restartRequested)
            return 0;
        menu = batchRun.restartMenu;
    }
}

}   // namespace

int RunStarter(const Text& firstMenu)
{
    // A mapping the shell would read otherwise than the starter is refused outright.
    std::string badEntry;
    if (FindBadDriveMappingEntry(badEntry)) {
        WriteHost(2, DriveMappingRefusal("qbk", badEntry));
        return badDriveMappingExitCode;
    }
    LoadDriveMapping();
    // The shell and every program a batch starts see the same drives.
    ExportDriveMapping();
    FollowCurrentDirectory();

    char shellProgram[4096] = {};
    if (!FindShellProgram(shellProgram, sizeof shellProgram)) {
        ReportFailure("cannot find the menu shell program");
        return shellNotStarted;
    }

    if (!MakePrivateBatchFolder())
        return noBatchFolderExitCode;
    const int code = RunShellAndBatches(shellProgram, firstMenu);
    RemoveBatchFolder();
    return code;
}
