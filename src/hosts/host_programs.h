// The host's programs and standard handles for the starter: starting the menu
// shell, the programs a batch names and typed command lines, each in the host's
// current directory with the terminal to itself (the starter waits for it and
// takes the terminal back), and writing to standard output and error.
#pragma once

#include <string_view>

struct Text;

constexpr int maxProgramArguments = 64;   // a DOS command line has room for far fewer

struct LaunchResult
{
    bool started = false;   // false: the program could not be started at all
    int exitCode = 0;       // when started; 128 + the signal number when a signal ended it
    int endSignal = 0;      // the signal that ended it, or 0
    int hostError = 0;      // when not started: the host's error number
};

// Runs the host file hostPath with arguments[1..argumentCount]; argument 0, when
// not empty, is the name the program is started as, else it is the path itself. A file the host cannot execute directly but that is marked as
// executable runs as a script of /bin/sh, as a command line would run it.
LaunchResult RunHostProgram(const char* hostPath, const Text arguments[], int argumentCount);

// Runs line through /bin/sh -c, exactly as typed.
LaunchResult RunHostCommandLine(const Text& line);

// The host's text for a hostError, for the one message a failed launch prints.
const char* HostErrorText(int hostError);
// The host's name for a signal that ended a program.
const char* HostSignalText(int signalNumber);

// The menu shell's program: $QBK_SHELL when set, else qbkshell in the directory
// of the running program. Returns false when neither can be found out.
bool FindShellProgram(char* path, int capacity);

// Writes bytes to a standard handle (1 output, 2 error) as they are.
void WriteHostBytes(int handle, std::string_view bytes);

// Whether standard input, output or error is a terminal.
bool HasStandardTerminal();

// ---- The environment the programs get ----
// A batch's SET changes the starter's own environment, which every program it
// starts inherits and the host's shell reads as $NAME.

// The value of the variable name, or nullptr when there is none.
const char* HostVariable(const Text& name);
// Sets name to value, or removes it when value is nullptr; false when the host
// refuses the name (empty, or holding '=').
bool SetHostVariable(const Text& name, const Text* value);
// The index-th variable (from 0) as "NAME=value", nullptr past the last.
const char* HostVariableEntry(int index);

// ---- The seam ----

// Where the programs a batch names meet the host. The real host forks and
// executes them; a fuzz target installs one that only records what it was asked.
class HostPrograms
{
public:
    virtual ~HostPrograms() = default;
    virtual LaunchResult RunProgram(const char* hostPath, const Text arguments[], int argumentCount) = 0;
    virtual LaunchResult RunCommandLine(const Text& line) = 0;
};

// nullptr: the real host again.
void InstallHostPrograms(HostPrograms* programs);
