// Where RN.BAT lives. Each run of the starter gives its shell a folder of its
// own for the batch, so that two users launching from one menu directory never
// run each other's lines and launching needs no write access to the menus. The
// shell run on its own writes the batch in the current directory, replacing
// whatever stands under the name there instead of writing through it.
#pragma once

#include <string>
#include <string_view>

// The shell's environment, set by the starter for the shell alone: the host
// path of the starter's private folder.
inline constexpr char batchFolderVariable[] = "QBK_BATCH_DIR";
// The programs a batch runs: the host path of the batch that runs them, to
// read and never to write.
inline constexpr char runningBatchVariable[] = "QBK_BATCH";

// ---- The shell's side ----

// Exit code of a shell refused for the folder the variable names.
constexpr int badBatchFolderExitCode = 2;

// True when the variable is unset or empty, or names a directory (not a link)
// of this user's alone: owned by them, mode 700. Otherwise false with the one
// line of the refusal in refusal.
bool CheckBatchFolder(const char* programName, std::string& refusal);

// Writes the whole batch: into the folder the variable names when set (checked
// again on its handle), else as RN.BAT of the current DOS directory, by putting
// a fresh file in place of the old name in one rename. Returns a DOS code.
int WriteLaunchBatchFile(std::string_view bytes);

// ---- The starter's side ----

// Makes the private folder (mode 700) under $XDG_RUNTIME_DIR, else $TMPDIR,
// else /tmp, and remembers it for RemoveBatchFolder, which then runs at exit
// and at SIGTERM, SIGHUP, SIGINT and SIGQUIT (the process then dies by the
// signal). Returns 0 or the host's error number; folder receives the host path.
int MakeBatchFolder(std::string& folder);

// Sets the folder's variable for the shell about to start, or takes it away
// again, so that a batch's programs never see it; they see the batch's own.
void OfferBatchFolder(bool offered);

// The folder made, and the batch's host path in it.
std::string BatchFolderPath();
std::string BatchFilePath();

// Removes the batch from the folder made, so that only one this run of the
// shell writes can run. Returns 0, or the host's error number when one stays.
int RemoveBatchFile();

// Removes the folder made and what it holds; nothing when none was made. Safe
// to call from a signal handler, and more than once.
void RemoveBatchFolder();

// Opens the host file hostPath read-only as a DOS handle (a regular file only,
// never through a link, never waiting on a FIFO), for the DOS services to read.
int DosOpenHostFile(const std::string& hostPath, int& handle);
