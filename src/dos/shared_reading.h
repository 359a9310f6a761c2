// What a reader of the menu directory sees while other shells change it. A
// change another shell has decided but not yet put in place (its writer slow
// or stopped) is read through its record: each staged file stands for the file
// it replaces, so a reader sees the change whole and never waits for the
// writer. A reading of several files is confirmed afterwards: no file read was
// replaced meanwhile and no record appeared, else the caller reads again.
#pragma once

#include <string>
#include <vector>

struct HostEntry;
struct HostFileStamp;
struct ResolvedPath;

// ---- A decided change read through its record ----

// With a whole record in hostDirectory whose writer still holds the lock: the
// services below read through it from now on (the same record is read once).
void ReadThroughDecidedChange(const std::string& hostDirectory);

// No decided change is read through (there is none in hostDirectory any more,
// or this shell finished it).
void ForgetDecidedChange(const std::string& hostDirectory);

bool ReadsThroughDecidedChange(const std::string& hostDirectory);

// What the decided change makes of a name of hostDirectory for a reader:
// notDecided when it leaves the name alone (or has put it in place meanwhile),
// dosFileNotFound when it erases it, else 0 with fd the staged file, open for
// reading.
constexpr int notDecided = -1;
int OpenThroughDecidedChange(const ResolvedPath& path, int& fd);

// The stamp of the staged file that stands for the name (exists false when the
// change erases it); false when the change leaves the name alone. Looks at the
// record first (one status call).
bool StampThroughDecidedChange(const ResolvedPath& path, HostFileStamp& stamp);

// A listing of hostDirectory as the decided change leaves it; false (entries
// untouched) when none is read through there.
bool DecidedListing(const std::string& hostDirectory, std::vector<HostEntry>& entries);

// ---- Confirmed readings ----

// Starts a reading of the current directory: every file the DOS services open
// there for reading from now on is noted, and so is the record.
void StartReading();

// Ends the reading: true when every file it read is still the one it read
// (same device, inode, size and change time), every name it missed is still
// missing, and the record is as it was at the start. A false reading is read
// again; no lock is taken.
bool ReadingHeld();

// The DOS services note what a reading opened (fd -1: the name was missing).
void NoteReadingOpen(const ResolvedPath& path, int fd);

// Back to no reading and no record read through (tests; a forked child).
void ResetSharedReading();
