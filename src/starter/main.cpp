// qbk: starts the menu shell and runs the RN.BAT it leaves, until a batch ends
// without starting the shell again.
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_programs.h"
#include "platform/terminal_guard.h"
#include "platform/text.h"
#include "starter/batch_runner.h"
#include "textform/text_form.h"

namespace
{

constexpr char version[] = "7.2";

constexpr char usage[] =
    "Usage: qbk [MENU]\n"
    "Starts the menu shell on MENU (the menu file MENU.MNU; the first menu when left\n"
    "out) and runs the RN.BAT it leaves, until a batch does not start the shell again.\n"
    "\n"
    "The menus (*.MNU) and the process store QBK72.DAT live in the current directory,\n"
    "which is drive C: unless QBK_DRIVES says otherwise.\n"
    "\n"
    "Keys: Up, Down, PgUp, PgDn, Home and End move the highlight; Enter runs the entry;\n"
    "+ and - change menus; F1 help; F2 search again; F3 editing; a letter searches all\n"
    "menus; Escape quits. The mouse and its wheel work too.\n"
    "\n"
    "Environment:\n"
    "  QBK_DRIVES  DOS drives as host directories, e.g. C=/home/me/menus:D=/:E=/home/me\n"
    "              (unset: C: the current directory, D: the root /, E: $HOME)\n"
    "  QBK_SHELL   the menu shell program (unset: qbkshell beside qbk)\n"
    "\n"
    "Options (each alone on the command line):\n"
    "  --help           shows this\n"
    "  --version        shows the version\n"
    "  --export [FILE]  writes every menu of the current directory as TOML text\n"
    "                   to FILE (standard output when left out)\n"
    "  --import FILE    creates or replaces the menus that the TOML text FILE names;\n"
    "                   a faulty file is refused whole (exit code 2)\n";

// The options, each a whole command line with at most one argument.
enum class Command
{
    help,
    version,
    exportMenus,
    importMenus,
};

struct Option
{
    const char* name;
    Command command;
    int fewestArguments;
    int mostArguments;
};

constexpr Option options[] = {
    {"--help", Command::help, 0, 0},
    {"--version", Command::version, 0, 0},
    {"--export", Command::exportMenus, 0, 1},
    {"--import", Command::importMenus, 1, 1},
};

int RunOption(const Option& option, int argumentCount, char** arguments)
{
    if (argumentCount < option.fewestArguments || argumentCount > option.mostArguments) {
        std::fprintf(stderr, "qbk: %s %s\n", option.name,
                     option.mostArguments == 0 ? "takes no argument" : "takes one FILE");
        return refusedTextExitCode;
    }
    switch (option.command) {
    case Command::help:
        std::fputs(usage, stdout);
        return 0;
    case Command::version:
        std::printf("qbk %s\n", version);
        return 0;
    case Command::exportMenus:
        return ExportMenusCommand(argumentCount == 1 ? arguments[0] : nullptr);
    case Command::importMenus:
        return ImportMenusCommand(arguments[0]);
    }
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    // The options work without a terminal: they never start the shell.
    if (argc >= 2)
        for (const Option& option : options)
            if (std::strcmp(argv[1], option.name) == 0)
                return RunOption(option, argc - 2, argv + 2);
    // A terminal that cannot show the shell is refused before anything is drawn on it.
    if (HasStandardTerminal() && !CheckTerminalType("qbk"))
        return unusableTerminalExitCode;
    SetCommandLine(argc, argv);
    return RunStarter(ParamStr(1));
}
