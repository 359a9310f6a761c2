// The starter's small batch interpreter: runs the RN.BAT that the menu shell
// leaves behind, line by line, on the host, with the shell's own drives and DOS
// names, and starts the shell again when a line asks for it.
#pragma once

#include "machine/text.h"

constexpr int maxBatchParameters = 10;   // %0 to %9
constexpr int maxCallDepth = 16;         // a batch that calls itself ends here, not in a crash

struct StarterState
{
    bool echoOn = true;              // batches start echoing, as at a DOS prompt
    bool restartRequested = false;   // a "Qbk NAME" line ran: stop every batch, start the shell
    Text restartMenu;                // the NAME of that line
    int callDepth = 0;               // batches running, the outermost counted as 1
};
extern StarterState starter;
void ResetStarter();

// %0 is the batch's name as it was called, %1 to %9 its arguments; missing ones are empty.
struct BatchParameters
{
    Text values[maxBatchParameters];
};

// Runs the batch file dosName (a DOS path) to its end or to a restart line.
// Returns false when the file cannot be opened (nothing of it has run then).
bool RunBatch(const Text& dosName, const BatchParameters& parameters);

// Runs one line of a batch: %n replaced, then an inner command, a drive
// change, a file found by its DOS name, or else a host command line.
void RunBatchLine(const Text& line, const BatchParameters& parameters);

// The starter's whole run: the shell on firstMenu, then RN.BAT, again for as
// long as the batch restarts the shell. Returns the starter's exit code: 0 after
// a batch that did not restart, the shell's code when that was not 0.
int RunStarter(const Text& firstMenu);
