// qbkshell: the menu shell in the user's terminal. It draws, waits for one event
// at a time, writes RN.BAT on »Execute« or »Quit« and ends; the starter runs the
// batch.
#include "platform/command_options.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/terminal_backend.h"
#include "platform/terminal_guard.h"
#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace
{

constexpr char version[] = "7.2";

constexpr char usageLine[] = "qbkshell [--help | --version | MENU]";

constexpr char usage[] = "Usage: qbkshell [MENU]\n"
                         "The menu shell on MENU (the menu file MENU.MNU; the first menu when left out).\n"
                         "It writes RN.BAT for the entry the user runs and ends; qbk, which starts it,\n"
                         "runs the batch and starts it again. Type qbk to use the menus.\n"
                         "\n"
                         "Environment:\n"
                         "  QBK_DRIVES  DOS drives as host directories, e.g. C=/home/me/menus:D=/:E=/home/me\n"
                         "              (unset: C: the current directory, D: the root /, E: $HOME)\n"
                         "  QBK_MOUSE   on or off: ask the terminal for mouse reports or not (unset: yes,\n"
                         "              except inside GNU screen, which then holds Escape back)\n"
                         "\n"
                         "  -h, --help  shows this\n"
                         "  --version   shows the version\n";

enum ShellAction
{
    showHelp = 1,
    showVersion
};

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
        switch (FindCommandOption(argv[index], options, static_cast<int>(std::size(options)))) {
        case noOptionAction: continue;
        case showHelp: std::fputs(usage, stdout); return 0;
        case showVersion: std::printf("qbkshell %s\n", version); return 0;
        default: ReportUnknownOption(name, argv[index], usageLine); return badOptionExitCode;
        }
    }
    std::string badEntry;
    if (FindBadDriveMappingEntry(badEntry)) {
        std::fputs(DriveMappingRefusal(name, badEntry).c_str(), stderr);
        return badDriveMappingExitCode;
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
