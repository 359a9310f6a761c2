// qbk: starts the menu shell and runs the RN.BAT it leaves, until a batch ends
// without starting the shell again.
#include <cstdio>
#include <iterator>
#include <string>

#include "dos/command_options.h"
#include "dos/dos.h"
#include "dos/program_texts.h"
#include "hosts/host_programs.h"
#include "hosts/terminal_guard.h"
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
    importMenus
};

constexpr CommandOption options[] = {
    {"--help", "-h", showHelp},
    {"--version", nullptr, showVersion},
    {"--export", nullptr, exportMenus},
    {"--import", nullptr, importMenus},
};

// --export and --import with what follows them: at most one FILE, which
// --import needs.
int RunTextCommand(const char* name, int action, int argumentCount, char** arguments)
{
    const bool needsFile = action == importMenus;
    if (argumentCount > 1 || (needsFile && argumentCount == 0)) {
        std::fprintf(stderr, "qbk: %s %s\n", name, needsFile ? "takes one FILE" : "takes at most one FILE");
        return refusedTextExitCode;
    }
    if (action == exportMenus)
        return ExportMenusCommand(argumentCount == 1 ? arguments[0] : nullptr);
    return ImportMenusCommand(arguments[0]);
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
        case importMenus: return RunTextCommand(argv[index], action, argc - index - 1, argv + index + 1);
        default: ReportUnknownOption("qbk", argv[index], starterUsageLine); return badOptionExitCode;
        }
    }
    // A terminal that cannot show the shell is refused before anything is drawn on it.
    if (HasStandardTerminal() && !CheckTerminalType("qbk"))
        return unusableTerminalExitCode;
    SetCommandLine(argc, argv);
    return RunStarter(ParamStr(1));
}
