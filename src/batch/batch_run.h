// The batch interpreter of the starter: runs a DOS batch (the RN.BAT the menu
// shell leaves behind) line by line on the host, with the shell's own drives and
// DOS names. The batch language is its own (ECHO, IF, GOTO, SET, FOR, SHIFT,
// CALL, PAUSE ...); a program a line names by its DOS name runs without a shell
// in between, and any other line goes to the host's shell as typed.
#pragma once

#include <string>

#include "batch/batch_line.h"
#include "machine/text.h"

constexpr int maxCallDepth = 16;   // a batch that calls itself ends here, not in a crash

struct BatchRun
{
    bool echoOn = true;              // batches start echoing, as at a DOS prompt
    bool restartRequested = false;   // a "Qbk NAME" line ran: stop every batch, start the shell
    Text restartMenu;                // the NAME of that line
    int callDepth = 0;               // batches running, the outermost counted as 1
    int errorLevel = 0;              // the exit code of the last program run, 0 to 255
    bool terminated = false;         // the user ended the batch at a pause
    bool jumpPending = false;        // a GOTO ran: the batch goes on at jumpLabel
    Text jumpLabel;
};
extern BatchRun batchRun;

// Before each RN.BAT: echo on, no restart, no call running, ERRORLEVEL 0.
void ResetBatchRun();

// Runs the batch file dosName (a DOS path) to its end or to a restart line.
// Returns false when the file cannot be opened (nothing of it has run then).
bool RunBatch(const Text& dosName, BatchParameters& parameters);

// The same for a batch outside every drive, named by its host path; calledAs
// is the name its messages give it.
bool RunHostBatch(const std::string& hostPath, const Text& calledAs, BatchParameters& parameters);

// Runs one line of a batch as typed: @ and echoing, then the interpreter's own
// commands, a drive change, a file found by its DOS name, or else a host command line.
void RunBatchLine(const Text& line, BatchParameters& parameters);
