// The DOS services the program calls, as plain functions that return DOS error
// codes (0 for success) and work on host files through the drive mapping of
// drives.h. Names are DOS names: 8.3, any case, with or without drive and path.
#pragma once

#include <cstdint>

struct Text;

// ---- Error codes, as DOS reports them ----

constexpr int dosOk = 0;
constexpr int dosInvalidFunction = 1;
constexpr int dosFileNotFound = 2;
constexpr int dosPathNotFound = 3;
constexpr int dosTooManyOpenFiles = 4;
constexpr int dosAccessDenied = 5;
constexpr int dosInvalidHandle = 6;
constexpr int dosInvalidAccessMode = 12;
constexpr int dosInvalidDrive = 15;
constexpr int dosNotSameDevice = 17;
constexpr int dosNoMoreFiles = 18;
constexpr int dosSeekError = 25;
constexpr int dosWriteFault = 29;
constexpr int dosReadFault = 30;
constexpr int dosDiskFull = 39;   // the disk (or a file-size limit) took only part of a write

// How a bad name is refused (the same in every service):
// - a drive that is not mapped, a directory part that is missing, not a
//   directory, malformed, or that would climb above the drive's root: 3;
// - a final name with characters outside DOS's set, a second dot, a part
//   over 8 or an extension over 3 characters, or an empty name: 2 when
//   looking a file up (open, erase, find, rename's source), 3 when making one
//   (create, rename's target);
// - a device name (CON, PRN, AUX, NUL, COM1-COM4, LPT1-LPT3, CLOCK$, with or
//   without an extension) anywhere in the path: 5.

// A single file name (no drive, no path) that a create accepts: 8.3 from
// DOS's characters, and no device.
bool IsCreatableDosName(const Text& name);

// ---- Attributes ----

constexpr std::uint8_t attrReadOnly = 0x01;
constexpr std::uint8_t attrHidden = 0x02;
constexpr std::uint8_t attrSystem = 0x04;
constexpr std::uint8_t attrVolumeLabel = 0x08;
constexpr std::uint8_t attrDirectory = 0x10;
constexpr std::uint8_t attrArchive = 0x20;
constexpr std::uint8_t attrAnything = 0x3F;

// ---- Files ----

// Handles are DOS's: 5 and up (0 to 4 are the standard devices), at most
// maxOpenFiles at a time; one more open gives dosTooManyOpenFiles.
constexpr int firstFileHandle = 5;
constexpr int maxOpenFiles = 15;

// accessMode 0 read, 1 write, 2 read and write. A read-only file (01h) opens
// only with mode 0, whoever runs the program. Directories and other non-files
// cannot be opened (5).
int DosOpen(const Text& name, int accessMode, int& handle);

// Creates the file empty, opened for reading and writing. An existing file of
// the same name in any case is truncated and keeps its host name (a read-only
// one is refused with 5); a new file gets the upper-case name.
int DosCreate(const Text& name, int& handle);

// Reads up to count bytes at the position; done < count at the end of the file.
int DosRead(int handle, void* buffer, int count, int& done);

// Writes count bytes at the position. A write the disk takes only part of is a
// failure, dosDiskFull, with done the bytes that were written; success always
// writes all count. A count of 0 cuts the file at the position, as DOS does.
int DosWrite(int handle, const void* buffer, int count, int& done);

// origin 0 from the start, 1 from the current position, 2 from the end;
// position receives the new position. A position before the start gives 25.
constexpr int seekFromStart = 0;
constexpr int seekFromCurrent = 1;
constexpr int seekFromEnd = 2;
int DosSeek(int handle, std::int32_t offset, int origin, std::int32_t& position);

int DosClose(int handle);

// A read-only file or a directory cannot be erased (5).
int DosErase(const Text& name);

// Renames or moves a file or directory within one drive (17 across drives); the
// new name must not exist yet in any case (5). The new host name is upper case.
int DosRename(const Text& oldName, const Text& newName);

// ---- Directory search ----

// The 43-byte search record as find-first and find-next fill it. Bytes 0..20
// are the search's own state between the calls; the rest is the found entry.
struct DirRecord
{
    std::uint8_t bytes[43];
};
static_assert(sizeof(DirRecord) == 43);

constexpr int dirAttributeOffset = 21;
constexpr int dirTimeOffset = 22;   // packed time word, then packed date word
constexpr int dirDateOffset = 24;
constexpr int dirSizeOffset = 26;
constexpr int dirNameOffset = 30;   // length byte, then up to 12 characters
constexpr int dirNameCapacity = 12;

std::uint8_t DirAttribute(const DirRecord& record);
std::uint16_t DirTime(const DirRecord& record);
std::uint16_t DirDate(const DirRecord& record);
std::uint32_t DirSize(const DirRecord& record);
Text DirName(const DirRecord& record);

void SetDirAttribute(DirRecord& record, std::uint8_t attribute);
void SetDirTime(DirRecord& record, std::uint16_t packedTime);
void SetDirDate(DirRecord& record, std::uint16_t packedDate);
void SetDirSize(DirRecord& record, std::uint32_t size);
void SetDirName(DirRecord& record, const Text& name);   // cut at 12

// Packed as DOS keeps them: time hhhhhmmmmmmsssss (seconds halved), date
// yyyyyyymmmmddddd (years from 1980).
std::uint16_t PackDosTime(int hour, int minute, int second);
std::uint16_t PackDosDate(int year, int month, int day);

// pattern: a path whose last part may hold * and ?, matched as DOS does (each
// of name and extension on its own; "*" alone matches names without extension,
// "*.*" everything). Normal, read-only and archive entries are always found;
// hidden, system and directory entries only when their bit is in the mask; the
// volume label (only in a drive's root) only when the mask holds 08h, and only
// it when the mask is 08h. A directory that is not a drive's root also holds
// "." and "..", first. Entries come in host-name order.
// Errors: 3 no such directory, 2 nothing matches a name without wildcards,
// 18 nothing matches a pattern with wildcards.
int DosFindFirst(const Text& pattern, int attributeMask, DirRecord& record);
// 18 when the search has no more entries (or the record holds no search).
int DosFindNext(DirRecord& record);

// A listing that searches one directory with several masks in a row reads it
// from the host once: between HoldDirectoryReads and ReleaseDirectoryReads, a
// find-first in the directory the last one read uses that reading again.
// What changes in it meanwhile is not seen, so nothing is written during a
// hold. Holds nest; the last release forgets the reading.
void HoldDirectoryReads();
void ReleaseDirectoryReads();

// A failure that leaves no way on for the call that met it: a change that
// could not be locked, opened, staged or recovered (change_overlay.h). The
// service returns the DOS code and keeps the step it failed at, which this
// gives once ("Stage change", "Recover change", ...); nullptr when the last
// open, create, rename, find-first or change call failed otherwise. The caller
// that stops on it names the step in its report.
const char* TakeFailedStep();

// ---- Drives and directories ----

// Drives are numbered 0 = A: here, as DOS's get-drive gives them.
int DosGetDrive();
// Makes drive (0 = A:) current when it is mapped; an unmapped drive changes nothing.
void DosSetDrive(int drive);

// drive 0 current, 1 A:, ...; directory receives the path without the drive
// and without the leading backslash ("" at the root, "MENUS\OLD"). 15 for a
// drive that is not mapped.
int DosGetCurrentDirectory(int drive, Text& directory);

// Changes the current directory of the drive named in path (the current drive
// without one), not the current drive. "." and ".." are understood; ".." at a
// root gives 3.
int DosChangeDirectory(const Text& path);

// Total bytes of the drive's host file system, at most the largest 32-bit
// value; -1 for a drive that is not mapped or does not answer.
// drive 0 current, 1 A:, ...
std::int32_t DosDiskSize(int drive);

// ---- Kept short names ----
// A FAT file system stores a file's short name when the file is made, so it
// never moves to another file. Here aliases are computed from a directory's
// names, and a new neighbour could take one over; so an alias that the user
// has recorded (a program picked for a process) is kept in a small table beside
// the menus, and stays that host file's alias for as long as the file exists.

// The file of the table, in the menu directory.
constexpr char aliasTableName[] = "QBKNAMES.DAT";

// The current directory (the menu directory) holds the table that every listing
// and every name lookup from now on reads. Until this is called, aliases are
// computed alone.
void UseAliasTableHere();

// name, in the current directory, is about to be recorded: when it is an alias,
// it is noted for the next KeepNotedAliases. Nothing is written yet.
void NoteAliasInUse(const Text& name);

// Writes the noted aliases into the table (in the current directory, inside the
// change the caller has open) and forgets them; aliases of host files that are
// gone leave the table. Returns a DOS code, checked as every write is: a table
// that cannot be read or written whole (5 when it is, or would grow, beyond its
// cap) must fail the change, or a saved alias could later name another file.
int KeepNotedAliases();
void ForgetNotedAliases();

// ---- Clock ----

// From the installed backend's local time (virtual in tests). dayOfWeek 0 is Sunday.
void DosGetDate(int& year, int& month, int& day, int& dayOfWeek);
void DosGetTime(int& hour, int& minute, int& second, int& hundredths);

// ---- Command line ----

// main hands its arguments over once; argument 0 is the program.
void SetCommandLine(int argc, char** argv);
int ParamCount();
Text ParamStr(int index);   // empty beyond ParamCount
