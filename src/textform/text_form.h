// The starter's commands for the menus as text: qbk --export [FILE] and
// qbk --import FILE, on the menus of the current directory, without a terminal.
#pragma once

// Exit code of a text that is refused, or a command line that is wrong.
constexpr int refusedTextExitCode = 2;

// Writes the text of every menu to hostFile, or to standard output when it is
// null. Returns the exit code: 0, or 1 when the text could not be written or
// does not hold every menu (the directory holds more than 126).
int ExportMenusCommand(const char* hostFile);

// Reads hostFile and, when all of it is good, writes its menus as one change.
// Returns the exit code: 0, or refusedTextExitCode when the file cannot be
// read or holds faults (each on standard error; nothing is written then).
int ImportMenusCommand(const char* hostFile);
