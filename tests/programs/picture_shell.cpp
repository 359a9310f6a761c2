// The menu shell with its clock standing still, for the pictures of its screens
// in docs/: the shell's own main, the real terminal host, a fixed date and time.
#include "dos/dos.h"
#include "dos/drives.h"
#include "hosts/terminal_backend.h"
#include "machine/machine.h"
#include "shell/all_state.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    if (!TerminalBackend::CheckTerminal("qbkshell"))
        return noTerminalExitCode;
    static TerminalBackend backend;
    HostDateTime at;
    at.year = 2026;
    at.month = 3;
    at.day = 14;
    at.dayOfWeek = 6;
    at.hour = 9;
    at.minute = 26;
    at.second = 53;
    backend.FixClock(at);
    if (!backend.Open("qbkshell"))
        return noTerminalExitCode;
    InstallBackend(backend);
    ResetAllState();
    SetCommandLine(argc, argv);
    LoadDriveMapping();
    RunShell();
}
