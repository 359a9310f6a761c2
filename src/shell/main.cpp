// qbkshell: the menu shell in the user's terminal. It draws, waits for one event
// at a time, writes RN.BAT on »Execute« or »Quit« and ends; the starter runs the
// batch.
#include "dos/batch_folder.h"
#include "dos/command_options.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/program_texts.h"
#include "hosts/terminal_backend.h"
#include "hosts/terminal_guard.h"
#include "machine/machine.h"
#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace
{

// These values share a switch with noOptionAction in main and have to stay different from it.
enum ShellAction
{
    showHelp = 1,
    showVersion
};

// A nullptr stands where an option has no short form.
constexpr CommandOption options[] = {
    {"--help", "-h", showHelp},
    {"--version", nullptr, showVersion},
};

}   // namespace

int main(int argc, char** argv)
{
    // Started by qbk, which starts it as "qbk", the shell's messages are qbk's.
    const char* name = argc > 0 && std::strcmp(argv[0], "qbk") == 0 ? "qbk" : "qbkshell";
    for (int index = 1; index < argc; ++index) {
        const int action = FindCommandOption(argv[index], options, static_cast<int>(std::size(options)));
        switch (action) {
        case noOptionAction: continue;
        case showHelp: return AnswerLoneOption(name, argv[index], argc, shellUsageLine, shellUsage);
        case showVersion:
            return AnswerLoneOption(name, argv[index], argc, shellUsageLine,
                                    std::string("qbkshell ") + programVersion + "\n");
        default: ReportUnknownOption(name, argv[index], shellUsageLine); return badOptionExitCode;
        }
    }
    std::string badEntry;
    if (FindBadDriveMappingEntry(badEntry)) {
        std::fputs(DriveMappingRefusal(name, badEntry).c_str(), stderr);
        return badDriveMappingExitCode;
    }
    std::string batchFolderRefusal;
    if (!CheckBatchFolder(name, batchFolderRefusal)) {
        std::fputs(batchFolderRefusal.c_str(), stderr);
        return badBatchFolderExitCode;
    }
    if (!TerminalBackend::CheckTerminal(name))
        return noTerminalExitCode;
    if (!CheckTerminalType(name))
        return unusableTerminalExitCode;
    static TerminalBackend backend;
    if (!backend.Open(name))
        return noTerminalExitCode;
    InstallBackend(backend);
    // A new process holds every state at its start values already: resetting
    // them here would only write a hundred kilobytes over themselves.
    SetCommandLine(argc, argv);
    LoadDriveMapping();
    RunShell();
}
