// The journal of a change: the staging folder in the menu directory, the
// commit record that decides a change, putting its files in place, and the
// recovery that finishes a decided change a crash cut short or throws away an
// undecided one. Every operation is relative to handles of the menu directory
// and of the staging folder, opened without following links, so nothing a
// neighbour puts in their place can lead the journal outside the directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr const char* stagingFolderName = ".qbk-change";

// One step of a decided change: 'P' puts a staged file in place under host,
// 'E' erases host.
struct JournalStep
{
    char kind = 'P';
    std::string staging;
    std::string host;
};

// The DOS code of a host failure (errno) of a disk call.
int DosCodeOfDiskFailure(int error);

// ---- The record ----

// The record's bytes: one field per step, then the end marker.
std::string RecordText(const std::vector<JournalStep>& steps);

enum class RecordReading
{
    whole,        // ends in the end marker, every step as the journal writes it
    unfinished,   // a beginning of such a record (the crash came while it was written)
    foreign,      // not something the journal writes
};
RecordReading ReadRecord(std::string_view text, std::vector<JournalStep>& steps);

// A record is never larger than a change of every menu and the store needs.
constexpr std::size_t recordCap = 65536;

// A name the journal may act on inside the menu directory: no '/', not "." or
// "..", no control bytes, at most a host name's length, and none of the
// journal's own folders.
bool IsPlainHostName(std::string_view name);
// A name of the form the journal gives staged files: S and a number.
bool IsStagingName(std::string_view name);

// ---- A change being closed ----

// Opens directory for the journal (-1 with errno on failure).
int OpenMenuDirectory(const std::string& directory);
// Opens the staging folder of the directory, making it (and flushing the
// directory) when it is not there. Returns a DOS code; a staging folder that
// is not a plain folder is access denied.
int OpenStagingFolder(int directoryFd, int& folderFd);

// Flushes the staged files and the folder, writes and flushes the record, puts
// the files in place, flushes the directory and removes the staging. Returns a
// DOS code; decided says whether the record was safe when it stopped.
int CommitJournal(int directoryFd, int folderFd, const std::vector<JournalStep>& steps, bool& decided);

// Removes the staging folder with the staged files in it, record first:
// through heldFolderFd when the change holds the folder open (-1: the folder
// is opened by its name, without following a link).
void RemoveStaging(int directoryFd, int heldFolderFd = -1);

// ---- Recovery ----

struct JournalRecovery
{
    int code = 0;           // a DOS code: a step failed for a reason that may go away
    std::string setAside;   // the name the leftover was moved to; empty: none
    // The leftover should have been moved aside and could not be (a read-only
    // directory, a failing disk): it stays, and no change can be made here.
    bool setAsideFailed = false;
};

// With the directory's lock held: finishes a decided change, drops an
// undecided one, and moves aside (never deletes) a leftover the journal could
// not have made or cannot carry out; without mayMoveAside such a leftover is
// left where it is, untouched.
JournalRecovery RecoverJournal(int directoryFd, bool mayMoveAside);

// One status call: a decided change lies in directory.
bool HasDecidedChange(const std::string& directory);

// The steps of the whole record in an open staging folder, for a reader that
// reads a decided change through it; false when there is none (or it is not
// one the journal writes, or still being written).
bool ReadWholeRecord(int folderFd, std::vector<JournalStep>& steps);
