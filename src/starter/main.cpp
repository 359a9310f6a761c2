// qbk: starts the menu shell and runs the RN.BAT it leaves, until a batch ends
// without starting the shell again.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "dos/command_options.h"
#include "dos/dos.h"
#include "dos/program_texts.h"
#include "hosts/headless_backend.h"
#include "hosts/host_programs.h"
#include "hosts/terminal_guard.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "starter/batch_runner.h"
#include "textform/text_form.h"

namespace
{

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
        case showHelp: return AnswerLoneOption("qbk", argv[index], argc, starterUsageLine, starterUsage);
        case showVersion:
            return AnswerLoneOption("qbk", argv[index], argc, starterUsageLine,
                                    std::string("qbk ") + programVersion + "\n");
        case exportMenus:
        case importMenus:
        case checkMenus: return RunTextCommand(argv[index], action, argc - index - 1, argv + index + 1);
        default: ReportUnknownOption("qbk", argv[index], starterUsageLine); return badOptionExitCode;
        }
    }
    // A terminal that cannot show the shell is refused before anything is drawn on it.
    if (HasStandardTerminal() && !CheckTerminalType("qbk"))
        return unusableTerminalExitCode;
    SetCommandLine(argc, argv);
    return RunStarter(ParamStr(1));
}
