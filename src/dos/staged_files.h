// The files of an open change, reached only through the handles the change
// holds on the menu directory and on its staging folder, never by a path: a
// neighbour who swaps the folder or a file for a link between two calls leads
// nothing the change does outside the directory.
#pragma once

#include <string>

struct HostEntry;

// Opens the staged file name of the folder with the host's access flags
// (read, write, or both). A fresh one is made and must not be there yet;
// otherwise it is the one the change made, cut to nothing when truncate. A
// name that is not a plain file of the change's own (a link, a folder, a
// file that has a second name elsewhere) is refused with 5. Returns a DOS
// code; fd receives the host descriptor.
int OpenStagedFile(int folderFd, const std::string& name, int accessFlags, bool fresh, bool truncate, int& fd);

// Opens the untouched original hostName of the directory for reading. A link
// is read through, as the host reads it; anything but a regular file is
// refused with 5, and a FIFO never blocks the open.
int OpenOriginalForReading(int directoryFd, const std::string& hostName, int& fd);

// Copies the original hostName into the fresh staged file staging, with the
// original's permission bits. Returns a DOS code: a full or failing disk is
// 29 (write) or 30 (read).
int CopyToStaging(int directoryFd, int folderFd, const std::string& hostName, const std::string& staging);

// Erases a staged file the change no longer needs.
void EraseStaged(int folderFd, const std::string& name);

// The status of the staged file name, for the listing the change shows.
void DescribeStaged(int folderFd, const std::string& name, HostEntry& entry);
