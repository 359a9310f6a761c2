// The starter's commands for the menus as text: qbk --export [FILE],
// qbk --import [--replace] FILE and qbk --check [--replace] FILE, on the menus
// of the current directory, without a terminal. The program's main installs
// the host (a headless one) before it calls them.
#pragma once

// The exit codes: 0, menusNotUsableExitCode when the menus could not be read
// or written (one line on standard error says why), refusedTextExitCode for a
// text that is refused, or a command line that is wrong.
constexpr int menusNotUsableExitCode = 1;
constexpr int refusedTextExitCode = 2;

// Writes the text of every menu to hostFile, or to standard output when it is
// null. 1 when the text could not be written whole, or when a damaged file or
// store left something out (each damage told on standard error): what could
// be read is written all the same, and imports as it is.
int ExportMenusCommand(const char* hostFile);

// Reads hostFile and, when all of it is good, writes its menus as one change;
// with replace the change also removes the menus the text does not name. A
// text that changes nothing is told so and changes no file.
int ImportMenusCommand(const char* hostFile, bool replace);

// Reads hostFile as the import would and says in one line what it would do;
// writes nothing.
int CheckMenusCommand(const char* hostFile, bool replace);
