// The options of the programs' command lines, looked up in each program's own
// table, so that an option is one row there: an argument that starts with "-"
// is an option (known or not), anything else is a menu name.
#pragma once

#include <string>

// Exit code of a command line with an option the program does not know.
constexpr int badOptionExitCode = 2;

// One row of a program's table: its spellings ("-h" beside "--help") and what
// the program does for it.
struct CommandOption
{
    const char* name;
    const char* shortName;   // null: none
    int action;
};

// The action of argument's row; noOptionAction when argument is no option;
// unknownOptionAction when it looks like one that is not in the table.
constexpr int noOptionAction = 0;
constexpr int unknownOptionAction = -1;
int FindCommandOption(const char* argument, const CommandOption table[], int rows);

// The one line on standard error for an unknown option: what was given and
// the usage line; the program then exits with badOptionExitCode.
void ReportUnknownOption(const char* programName, const char* argument, const char* usageLine);

// Answers an option that takes nothing beside it, such as --help: when argument
// is the whole command line (argumentCount counts the program's name too, as
// argc does), prints text on standard output and returns 0; otherwise writes
// the one line on standard error that says the option stands alone, with the
// usage line, and returns badOptionExitCode.
int AnswerLoneOption(const char* programName, const char* argument, int argumentCount, const char* usageLine,
                     const std::string& text);
