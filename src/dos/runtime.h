// The run time over DOS: a file of fixed-size records and a file of bytes, with
// each operation in two forms. The Try form returns the error code (0 success)
// for the caller to act on; the plain form stops the program on any failure
// with the run-time error report. Files are named by DOS paths.
#pragma once

#include <concepts>
#include <cstdint>

#include "machine/text.h"

// The run time's own state back to its start values.
void ResetRunTime();

// ---- Errors ----

// The run time's own codes; every other code is the DOS code of the failing call.
constexpr int rtReadPastEnd = 100;
constexpr int rtDiskFull = 101;   // a write that could not write everything
constexpr int rtNotAssigned = 102;
constexpr int rtNotOpen = 103;
constexpr int rtNotOpenForInput = 104;
constexpr int rtNotOpenForOutput = 105;

// What code means, in a few words ("access denied"), for a report in words.
const char* RuntimeErrorWords(int code);

// Runs the exit chain (so the screen layer hands the terminal back first), then
// writes "Runtime error N at WHERE." and CR LF to standard output, then ends the
// process with code N. where says what failed, e.g. "Reset QBK72.DAT".
[[noreturn]] void HaltWithRuntimeError(int code, const char* where);
[[noreturn]] void HaltWithRuntimeError(int code, const Text& where);

// Stops with the report at the step the DOS services kept for code, when the
// call that gave it met a failure there is no way on from (TakeFailedStep in
// dos.h: a change that could not be staged or recovered); else returns code.
// Every caller of a DOS service that may meet a change passes its code here.
int HaltAtFailedStep(int code);

// ---- Changes as one unit, checked (change_overlay.h) ----

// The change unit's opening, closing and start-up recovery, stopping the
// program with the report of the step that failed: "Lock menu directory",
// "Recover change", "Open change", "Commit change".
void OpenFileChange();
// False when another shell still holds the lock after waitMs.
bool TryOpenFileChange(int waitMs);
void EndFileChange();
// The name a leftover was set aside under, or empty (RecoverFileChanges).
Text RecoverFileChange();

// ---- Files ----

// Access modes for ResetFile: the program opens its files for reading and
// writing; the others exist so that a file can be opened one way only.
constexpr int accessRead = 0;
constexpr int accessWrite = 1;
constexpr int accessReadWrite = 2;

// An open file goes through a buffer, so walking it byte by byte or record by
// record costs a DOS call per block, not per byte. Reads take a block ahead;
// written bytes wait until a disk sector's worth is held or the file is used
// another way, so a full disk is found near the write whose bytes did not fit.
// A failure to pass written bytes on is reported as the write's failure by the
// operation that found it.
constexpr int fileReadAheadBytes = 4096;
constexpr int fileWriteBehindBytes = 512;

struct FileBuffer
{
    std::int32_t start = 0;   // the file position of bytes[0]
    int filled = 0;           // bytes held: read ahead, or written and not passed on
    int at = 0;               // the file's position as an index into bytes
    bool writing = false;     // bytes[0..filled) are still to be written at start
    std::uint8_t bytes[fileReadAheadBytes];
};

struct RecordFile
{
    Text name;            // DOS path given to AssignFile
    int recordSize = 0;   // bytes per record; 0 until assigned
    int handle = 0;       // DOS handle while open, 0 when closed
    int accessMode = accessReadWrite;
    FileBuffer buffer;
};

struct ByteFile
{
    Text name;
    bool assigned = false;
    int handle = 0;
    int accessMode = accessReadWrite;
    FileBuffer buffer;
};

// Naming a file opens nothing; it closes nothing either (assign closed files).
void AssignFile(RecordFile& file, const Text& name, int recordSize);
void AssignFile(ByteFile& file, const Text& name);

// The operations both kinds of file have, each one for either.
template <typename File>
concept RunTimeFile = std::same_as<File, RecordFile> || std::same_as<File, ByteFile>;

// Opens an existing file at position 0.
template <RunTimeFile File> int TryResetFile(File& file, int accessMode = accessReadWrite);
template <RunTimeFile File> void ResetFile(File& file, int accessMode = accessReadWrite);

// Creates the file empty (replacing one of the same name), open for reading and writing.
template <RunTimeFile File> int TryRewriteFile(File& file);
template <RunTimeFile File> void RewriteFile(File& file);

template <RunTimeFile File> int TryCloseFile(File& file);
template <RunTimeFile File> void CloseFile(File& file);

// The file must be closed. Rename also renames the file record.
template <RunTimeFile File> int TryEraseFile(File& file);
template <RunTimeFile File> void EraseFile(File& file);
template <RunTimeFile File> int TryRenameFile(File& file, const Text& newName);
template <RunTimeFile File> void RenameFile(File& file, const Text& newName);

// True when the position is at or past the last whole record / the last byte.
template <RunTimeFile File> bool IsAtEnd(File& file);

// ---- Records ----

// One record at the position, which then moves on by one. Reading where less
// than a whole record is left gives 100 (and reads nothing usable).
int TryReadRecord(RecordFile& file, void* record);
int TryWriteRecord(RecordFile& file, const void* record);
void ReadRecord(RecordFile& file, void* record);
void WriteRecord(RecordFile& file, const void* record);

// Record number from 0; a position past the end is allowed (a write there grows the file).
int TrySeekRecord(RecordFile& file, std::int32_t recordNumber);
void SeekRecord(RecordFile& file, std::int32_t recordNumber);

// Whole records in the file, and the record number at the position.
int TryRecordCount(RecordFile& file, std::int32_t& count);
int TryRecordPosition(RecordFile& file, std::int32_t& position);
std::int32_t RecordCount(RecordFile& file);
std::int32_t RecordPosition(RecordFile& file);

// ---- Bytes ----

int TryReadByte(ByteFile& file, std::uint8_t& value);
int TryWriteByte(ByteFile& file, std::uint8_t value);
std::uint8_t ReadByte(ByteFile& file);
void WriteByte(ByteFile& file, std::uint8_t value);

// count bytes; reading fewer than count because the file ends gives 100.
int TryReadBytes(ByteFile& file, void* buffer, int count);
int TryWriteBytes(ByteFile& file, const void* buffer, int count);
void ReadBytes(ByteFile& file, void* buffer, int count);
void WriteBytes(ByteFile& file, const void* buffer, int count);

int TrySeekByte(ByteFile& file, std::int32_t position);
void SeekByte(ByteFile& file, std::int32_t position);

int TryByteCount(ByteFile& file, std::int32_t& count);
int TryBytePosition(ByteFile& file, std::int32_t& position);
std::int32_t ByteCount(ByteFile& file);
std::int32_t BytePosition(ByteFile& file);

// ---- Directories ----

// The current directory of drive (0 current, 1 A:, ...) with drive and leading
// backslash: "C:\" or "C:\MENUS". An unmapped drive gives its root, "X:\".
Text GetDirectory(int drive);

// Changes directory as the run time does: a drive letter in front makes that
// drive current too ("D:" alone only changes the drive). On failure nothing
// changes.
int TryChangeDirectory(const Text& path);
void ChangeDirectory(const Text& path);
