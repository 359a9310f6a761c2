// Drive letters mapped to host directories, and DOS names resolved to host
// files (with 8.3 aliases for host names DOS could not hold). Holds the DOS
// layer's state: the mapping, the current drive and directories, open handles.
#pragma once

#include <string>

struct Text;
struct stat;

// The variable that carries the mapping, e.g. "C=/home/me/menus:D=/:E=/home/me".
// A ':' ends an entry only where a new "X=" follows, so host paths may hold ':'.
constexpr const char* driveMappingVariable = "QBK_DRIVES";

// Maps drive letter (any case) to an existing host directory, made absolute;
// that drive's current directory becomes its root. A null or empty directory
// unmaps the letter.
void MapDrive(char letter, const char* hostDirectory);
void UnmapAllDrives();
bool IsDriveMapped(char letter);

// Reads the mapping from QBK_DRIVES, or when it is unset: C: the host's current
// directory, D: the host's root, E: $HOME. Then the current drive and directory
// follow the host's current directory when a drive holds it (the deepest root
// wins), else drive C: (or the first mapped drive) at its root.
void LoadDriveMapping();

// A set QBK_DRIVES that holds an entry that is not "X=path" (which is also the
// case when it maps no drive at all) gives true, with that entry. Both programs
// refuse to start on it with exit code badDriveMappingExitCode, so the shell
// never shows drives the starter does not have.
constexpr int badDriveMappingExitCode = 2;
bool FindBadDriveMappingEntry(std::string& badEntry);
// The one line of that refusal, naming the entry: "qbk: QBK_DRIVES: ..." and a line end.
std::string DriveMappingRefusal(const char* program, const std::string& badEntry);

// The mapping in QBK_DRIVES form, so a starter can hand it to the processes it runs.
std::string DriveMappingForEnvironment();

// The host file or directory that an existing DOS path names (aliases and the
// NAME.EXE view of host programs included). Returns the DOS error code.
int ResolveDosPath(const Text& dosPath, std::string& hostPath);

// What tells one version of a host file from another: its identity, size and
// modification time. A file that is written or replaced gets another stamp; one
// whose permissions alone change keeps it.
struct HostFileStamp
{
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;

    bool operator==(const HostFileStamp&) const = default;
};

// The stamp of a host file as stat found it.
HostFileStamp StampOf(const struct stat& status);

// The stamp of the host file an existing DOS path names; exists is false when
// there is none.
HostFileStamp StampOfDosFile(const Text& dosPath);

// Removes the host file that an existing DOS name stands for, whatever its DOS
// attributes (a read-only file too). Returns the DOS error code; on a failure of
// the host's own, hostError receives its error number (else 0).
int RemoveHostFile(const Text& dosName, int& hostError);

// The host directory that is the current directory of the current drive.
int CurrentHostDirectory(std::string& hostPath);

// Makes that directory the host process's own current directory, so that host
// programs start where DOS stands. Returns the DOS error code (3 when the host
// cannot enter it).
int EnterCurrentHostDirectory();

// The host file a DOS name stands for when it is a regular file (a link to one
// included); false for directories, devices and names that resolve to nothing.
bool FindRegularHostFile(const Text& dosName, std::string& hostPath);

// The index of the first of dosNames (tried in order) that FindRegularHostFile
// finds, with its host file; -1 when none. A directory they share is read once.
int FindFirstRegularHostFile(const Text* dosNames, int count, std::string& hostPath);

// Puts the mapping into QBK_DRIVES of this process, so that every program it
// starts sees the same drives.
void ExportDriveMapping();

// The DOS name (8.3, upper case) under which a host entry of hostDirectory is
// listed; empty when there is no such entry.
Text DosNameOfHostEntry(const std::string& hostDirectory, const std::string& hostName);

// ---- State ----

// Closes every open handle, unmaps every drive, makes C: current and forgets
// searches, the command line, and where StampOfDosFile last found names.
void ResetDos();
