// Helpers of the all-or-nothing tests: a snapshot of every file of the menu
// directory, a child process that may die by a signal, and the check that
// every entry of every menu points at the start of a whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Every file of directory (not its folders) by host name, with its bytes.
using DirectorySnapshot = std::map<std::string, std::string>;
DirectorySnapshot SnapshotDirectory(const std::string& directory);

// Makes directory hold exactly the files of snapshot (and nothing else).
void RestoreDirectory(const std::string& directory, const DirectorySnapshot& snapshot);

// Something is left of a change (its staging folder).
bool HasChangeLeftovers(const std::string& directory);

// Runs body in a forked child; the child ends by ProgramExit, by body's return
// (exit 0) or by a signal. Returns the wait status.
int RunChild(const std::function<void()>& body);

// Empty when every entry of every menu (*.MNU) in snapshot points at the start
// of a whole process of the store QBK72.DAT; else what is wrong. A store is read
// process by process from 0, so an offset in the middle of one is caught too.
std::string CheckProcessOffsets(const DirectorySnapshot& snapshot);

// Readable differences between two snapshots, for a failure message.
std::string DescribeDifference(const DirectorySnapshot& expected, const DirectorySnapshot& actual);

class ScriptedBackend;

struct FaultSweep
{
    DirectorySnapshot before;
    DirectorySnapshot after;   // what a run without faults leaves
    int operations = 0;        // file operations of the action, commit included
    int endedBefore = 0;       // faulty runs that left the state before
    int endedAfter = 0;        // and after
    int powerCuts = 0;         // runs the power went in the middle of
};

// For every n from 1 to the action's last file operation: restores the
// directory, runs setUp and then action in a child whose n-th file operation
// kills it (SIGKILL), then again where it fails with a DOS error; then runs the
// start-up's recovery and checks (as test failures) that the directory holds
// exactly the before or the after state, every processOffset starts a whole
// process and nothing of the change is left. The directory must hold the
// before state when called. A run without faults ends with normalExitCode.
// Last, the power goes at every disk call of the change's journal (and again
// at every one of the recovery's), with each model of what a cut keeps; the
// same check follows.
// How the runs of SweepDosFailures ended.
struct FailureSweep
{
    int completed = 0;                 // ran to the end: the failure came after the action's last call
    int silent = 0;                    // ended without a run-time error report
    std::vector<std::string> halted;   // the report of each run that stopped with one
};

// For every n from 0 to the number of DOS calls action makes: restores the
// directory, runs setUp and then action in a child whose DOS call after n more
// fails with code. A run completes when action returns (or the script runs
// out); every other end is counted as silent or kept with its report.
FailureSweep SweepDosFailures(ScriptedBackend& host, const std::string& directory, const std::function<void()>& setUp,
                              const std::function<void()>& action, int code);

FaultSweep SweepFileFaults(ScriptedBackend& host, const std::string& directory, const std::function<void()>& setUp,
                           const std::function<void()>& action, int normalExitCode = 0);
