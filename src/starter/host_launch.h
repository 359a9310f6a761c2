// Starting host programs for the starter: the menu shell, the programs a batch
// names, and typed command lines. Each runs in the host's current directory with
// the terminal to itself; the starter waits for it and takes the terminal back.
#pragma once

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

// The menu shell's program: $QBK_SHELL when set, else qbkshell in the directory
// of the running program. Returns false when neither can be found out.
bool FindShellProgram(char* path, int capacity);
