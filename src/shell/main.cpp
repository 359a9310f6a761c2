// qbkshell: the menu shell in the user's terminal. It draws, waits for one event
// at a time, writes RN.BAT on »Execute« or »Quit« and ends; the starter runs the
// batch.
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/terminal_backend.h"
#include "platform/terminal_guard.h"
#include "shell/all_state.h"
#include "shell/startup.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string badEntry;
    if (FindBadDriveMappingEntry(badEntry)) {
        std::fputs(DriveMappingRefusal("qbkshell", badEntry).c_str(), stderr);
        return badDriveMappingExitCode;
    }
    if (!TerminalBackend::CheckTerminal("qbkshell"))
        return noTerminalExitCode;
    if (!CheckTerminalType("qbkshell"))
        return unusableTerminalExitCode;
    static TerminalBackend backend;
    if (!backend.Open("qbkshell"))
        return noTerminalExitCode;
    InstallBackend(backend);
    ResetAllState();
    SetCommandLine(argc, argv);
    LoadDriveMapping();
    RunShell();
}
