// qbk: starts the menu shell and runs the RN.BAT it leaves, until a batch ends
// without starting the shell again.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "dos/command_options.h"
#include "dos/dos.h"
#include "hosts/headless_backend.h"
#include "hosts/host_programs.h"
#include "hosts/terminal_guard.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "starter/batch_runner.h"
#include "textform/text_form.h"

namespace
{

constexpr char version[] = "7.2";

constexpr char usageLine[] =
    "qbk [--help | --version | --export [FILE] | --import [--replace] FILE | --check [--replace] FILE | MENU]";

constexpr char usage[] = "Usage: qbk [MENU]\n"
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
                         "  QBK_MOUSE   on or off: ask the terminal for mouse reports or not (unset: yes,\n"
                         "              except inside GNU screen, which then holds Escape back)\n"
                         "\n"
                         "Options (each alone on the command line):\n"
                         "  -h, --help       shows this\n"
                         "  --version        shows the version\n"
                         "  --export [FILE]  writes every menu of the current directory as TOML text\n"
                         "                   to FILE (standard output when left out)\n"
                         "  --import FILE    creates or replaces the menus that the TOML text FILE names;\n"
                         "                   a faulty file is refused whole (exit code 2)\n"
                         "  --check FILE     checks FILE as --import would and says what it would change,\n"
                         "                   writing nothing\n"
                         "  --replace        with --import or --check: the menus FILE does not name are\n"
                         "                   removed too\n";

enum StarterAction
{
    showHelp = 1,
    showVersion,
    exportMenus,
    importMenus,
    checkMenus
};

constexpr CommandOption options[] = {
    {"--help", "-h", showHelp},         {"--version", nullptr, showVersion}, {"--export", nullptr, exportMenus},
    {"--import", nullptr, importMenus}, {"--check", nullptr, checkMenus},
};

// --export, --import and --check with what follows them: at most one FILE,
// which --import and --check need, and for those two --replace.
int RunTextCommand(const char* name, int action, int argumentCount, char** arguments)
{
    // Without a terminal: the machine runs on a host that shows nothing and
    // tells a run-time error in words.
    static HeadlessBackend backend("qbk");
    InstallBackend(backend);
    if (action == exportMenus) {
        if (argumentCount > 1) {
            std::fprintf(stderr, "qbk: %s takes at most one FILE\n", name);
            return refusedTextExitCode;
        }
        return ExportMenusCommand(argumentCount == 1 ? arguments[0] : nullptr);
    }
    bool replace = false;
    const char* file = nullptr;
    int files = 0;
    for (int i = 0; i < argumentCount; ++i) {
        if (std::strcmp(arguments[i], "--replace") == 0 && !replace) {
            replace = true;
        } else {
            file = arguments[i];
            ++files;
        }
    }
    if (files != 1) {
        std::fprintf(stderr, "qbk: %s takes one FILE\n", name);
        return refusedTextExitCode;
    }
    return action == importMenus ? ImportMenusCommand(file, replace) : CheckMenusCommand(file, replace);
}

}   // namespace

int main(int argc, char** argv)
{
    // Options are answered before anything looks at the terminal, so that they
    // work from a script or a pipe too; --export and --import never start the
    // shell.
    for (int index = 1; index < argc; ++index) {
        const int action = FindCommandOption(argv[index], options, static_cast<int>(std::size(options)));
        switch (action) {
        case noOptionAction: continue;
        case showHelp: std::fputs(usage, stdout); return 0;
        case showVersion: std::printf("qbk %s\n", version); return 0;
        case exportMenus:
        case importMenus:
        case checkMenus: return RunTextCommand(argv[index], action, argc - index - 1, argv + index + 1);
        default: ReportUnknownOption("qbk", argv[index], usageLine); return badOptionExitCode;
        }
    }
    // A terminal that cannot show the shell is refused before anything is drawn on it.
    if (HasStandardTerminal() && !CheckTerminalType("qbk"))
        return unusableTerminalExitCode;
    SetCommandLine(argc, argv);
    return RunStarter(ParamStr(1));
}
