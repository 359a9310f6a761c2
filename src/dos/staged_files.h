// The files of an open change, reached only through the handles the change
// holds on the menu directory and on its staging folder, never by a path: a
// neighbour who swaps the folder or a file for a link between two calls leads
// nothing the change does outside the directory.
#pragma once

#include <string>

struct HostEntry;

// Which file a staged file is (device and inode), learned when it is made.
struct StagedIdentity
{
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// Makes the staged file name in the folder (it must not be there yet: 5 when
// something is) and opens it for reading and writing. Returns a DOS code; fd
// receives the host descriptor, identity which file it is.
int CreateStagedFile(int folderFd, const std::string& name, int& fd, StagedIdentity& identity);

// Opens the staged file name again with the host's access flags (read, write,
// or both), cut to nothing when truncate. What stands under the name must be
// the file the change made (identity), a plain file with no second name: a
// link, a folder or a neighbour's file put in its place is refused with 5.
int OpenStagedFile(int folderFd, const std::string& name, int accessFlags, bool truncate,
                   const StagedIdentity& identity, int& fd);

// Opens the untouched original hostName of the directory for reading. A link
// is read through, as the host reads it; anything but a regular file is
// refused with 5, and a FIFO never blocks the open.
int OpenOriginalForReading(int directoryFd, const std::string& hostName, int& fd);

// Copies the original hostName into the new staged file staging, with the
// original's permission bits. Returns a DOS code: a full or failing disk is
// 29 (write) or 30 (read); identity receives which file the copy is.
int CopyToStaging(int directoryFd, int folderFd, const std::string& hostName, const std::string& staging,
                  StagedIdentity& identity);

// Erases a staged file the change no longer needs.
void EraseStaged(int folderFd, const std::string& name);

// The status of the staged file name, for the listing the change shows.
void DescribeStaged(int folderFd, const std::string& name, HostEntry& entry);
