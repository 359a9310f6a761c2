/*
 * Matches an argument against a program's option table by exact spelling, and writes the replies
 * to an unknown option or one that must stand alone. The functions keep no state and never exit:
 * the caller acts on the returned action or exit code.
 */
#include "dos/command_options.h"

#include <cstdio>
#include <cstring>

int FindCommandOption(const char* argument, const CommandOption table[], int rows)
{
    // A bare "-" passes as an option too, so without a row of its own it ends as
    // unknownOptionAction.
    if (argument == nullptr || argument[0] != '-')
        return noOptionAction;
    for (int row = 0; row < rows; ++row) {
        const CommandOption& option = table[row];
        if (std::strcmp(argument, option.name) == 0 ||
            (option.shortName != nullptr && std::strcmp(argument, option.shortName) == 0))
            return option.action;
    }
    return unknownOptionAction;
}

void ReportUnknownOption(const char* programName, const char* argument, const char* usageLine)
{
    std::fprintf(stderr, "%s: unknown option %s; usage: %s\n", programName, argument, usageLine);
}

int AnswerLoneOption(const char* programName, const char* argument, int argumentCount, const char* usageLine,
                     const std::string& text)
{
    if (argumentCount != 2) {
        std::fprintf(stderr, "%s: %s stands alone on the command line; usage: %s\n", programName, argument, usageLine);
        return badOptionExitCode;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}
