// The run time's files over the DOS services, and the stop with its report.
#include "platform/runtime.h"

#include <climits>

#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/standard_output.h"

namespace
{

// What both kinds of file share; a byte file is a file of one-byte records.
struct FileView
{
    // The references point back into the caller's file, so setting handle or accessMode changes
    // that file even though most functions below take the view by value. A view must not outlive
    // the file it was made from.
    const Text& name;
    bool assigned;
    int& handle;
    int& accessMode;
    int recordSize;
};

// A record file brings no flag of its own into the view: a positive recordSize counts as assigned.
// Work through a view therefore refuses a size of 0 or less with rtNotAssigned, and the divisions
// by recordSize further down cannot meet a zero.
FileView View(RecordFile& file)
{
    return FileView{file.name, file.recordSize > 0, file.handle, file.accessMode, file.recordSize};
}

FileView View(ByteFile& file)
{
    return FileView{file.name, file.assigned, file.handle, file.accessMode, 1};
}

// A handle of 0 means closed. The assigned test comes first, so a file that was never assigned
// reports rtNotAssigned rather than rtNotOpen.
int CheckOpen(const FileView& file)
{
    if (!file.assigned)
        return rtNotAssigned;
    if (file.handle == 0)
        return rtNotOpen;
    return dosOk;
}

int ResetView(FileView file, int accessMode)
{
    if (!file.assigned)
        return rtNotAssigned;
    if (file.handle != 0) {
        // Opening an open file starts it over, as the run time always did.
        DosClose(file.handle);
        // Cleared before the new open, so that a failed DosOpen() leaves the file marked closed
        // and not holding a handle already given back.
        file.handle = 0;
    }
    int handle = 0;
    if (const int code = DosOpen(file.name, accessMode, handle))
        return code;
    file.handle = handle;
    file.accessMode = accessMode;
    return dosOk;
}

int RewriteView(FileView file)
{
    if (!file.assigned)
        return rtNotAssigned;
    if (file.handle != 0) {
        DosClose(file.handle);
        file.handle = 0;
    }
    int handle = 0;
    if (const int code = DosCreate(file.name, handle))
        return code;
    file.handle = handle;
    file.accessMode = accessReadWrite;
    return dosOk;
}

int CloseView(FileView file)
{
    if (const int code = CheckOpen(file))
        return code;
    const int handle = file.handle;
    // The handle is dropped before DosClose() runs, so the file counts as closed even when the
    // close reports an error; a second close then gives rtNotOpen instead of closing the same
    // handle twice.
    file.handle = 0;
    return DosClose(handle);
}

int EraseView(const FileView& file)
{
    if (!file.assigned)
        return rtNotAssigned;
    return DosErase(file.name);
}

// A read that brings fewer than count bytes is rtReadPastEnd. With 100 bytes left and a record of
// 128, the call fails although the buffer may already hold those 100 bytes, and the number read is
// not passed on.
int ReadView(FileView file, void* buffer, int count)
{
    if (const int code = CheckOpen(file))
        return code;
    if (file.accessMode == accessWrite)
        return rtNotOpenForInput;
    int done = 0;
    if (const int code = DosRead(file.handle, buffer, count, done))
        return code;
    return done < count ? rtReadPastEnd : dosOk;
}

int WriteView(FileView file, const void* buffer, int count)
{
    if (const int code = CheckOpen(file))
        return code;
    if (file.accessMode == accessRead)
        return rtNotOpenForOutput;
    int done = 0;
    if (const int code = DosWrite(file.handle, buffer, count, done))
        return code;
    // DOS reports a full disk as a short write without an error, hence the comparison.
    return done < count ? rtDiskFull : dosOk;
}

int SeekView(FileView file, std::int32_t unit)
{
    if (const int code = CheckOpen(file))
        return code;
    // Multiplied in 64 bits because the product can outgrow the 32-bit offset of DosSeek(): record
    // 20,000,000 of 128 bytes lies at 2,560,000,000, above INT32_MAX, and gives dosSeekError
    // instead of a wrapped offset. Negative units are refused by the same test.
    const std::int64_t offset = static_cast<std::int64_t>(unit) * file.recordSize;
    if (offset < 0 || offset > INT32_MAX)
        return dosSeekError;
    std::int32_t position = 0;
    return DosSeek(file.handle, static_cast<std::int32_t>(offset), seekFromStart, position);
}

// Size and position in bytes, the position left where it was.
int MeasureView(FileView file, std::int32_t& size, std::int32_t& position)
{
    if (const int code = CheckOpen(file))
        return code;
    // The order matters: a seek of 0 from the current place yields the position, a seek to the end
    // yields the size, and the last seek goes back. Its result is returned too, since a failed way
    // back would leave the file somewhere else.
    if (const int code = DosSeek(file.handle, 0, seekFromCurrent, position))
        return code;
    std::int32_t ignored = 0;
    if (const int code = DosSeek(file.handle, 0, seekFromEnd, size))
        return code;
    return DosSeek(file.handle, position, seekFromStart, ignored);
}

Text Where(const char* operation, const Text& name)
{
    Text where(operation);
    if (!name.IsEmpty()) {
        where.Append(' ');
        where.Append(name);
    }
    return where;
}

// Turns a code into a halt. Calls that have a Try twin go through here, so they come back only
// when the operation worked.
void Check(int code, const char* operation, const Text& name)
{
    if (code != dosOk)
        HaltWithRuntimeError(code, Where(operation, name));
}

}  // namespace

// ---- Errors ----

void HaltWithRuntimeError(int code, const Text& where)
{
    // The chain runs before the report so that the screen layer has handed the
    // terminal and standard output back by the time the report is written.
    // Each procedure is unhooked before it runs, so one that fails in turn
    // cannot run twice.
    while (ExitProcedure procedure = GetExitProcedure()) {
        SetExitProcedure(nullptr);
        procedure();
    }
    Text report("Runtime error ");
    Text number;
    int value = code < 0 ? -code : code;
    // Digits come out lowest first and each goes in front of the last: 103 builds "3", "03",
    // "103". The loop runs at least once, so code 0 still prints "0".
    do {
        number.Insert(1, static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value > 0);
    if (code < 0)
        number.Insert(1, '-');
    report.Append(number);
    report.Append(" at ");
    report.Append(where);
    report.Append(".\r\n");
    Write(report);
    ProgramExit(code);
}

void HaltWithRuntimeError(int code, const char* where)
{
    HaltWithRuntimeError(code, Text(where));
}

// ---- Files ----

void AssignFile(RecordFile& file, const Text& name, int recordSize)
{
    // Starting from a fresh RecordFile replaces every field, the handle included, without closing
    // anything: a file still open has to be closed before it is assigned again.
    file = RecordFile{};
    file.name = name;
    file.recordSize = recordSize;
}

void AssignFile(ByteFile& file, const Text& name)
{
    file = ByteFile{};
    file.name = name;
    file.assigned = true;
}

int TryResetFile(RecordFile& file, int accessMode) { return ResetView(View(file), accessMode); }
int TryResetFile(ByteFile& file, int accessMode) { return ResetView(View(file), accessMode); }
void ResetFile(RecordFile& file, int accessMode) { Check(TryResetFile(file, accessMode), "Reset", file.name); }
void ResetFile(ByteFile& file, int accessMode) { Check(TryResetFile(file, accessMode), "Reset", file.name); }

int TryRewriteFile(RecordFile& file) { return RewriteView(View(file)); }
int TryRewriteFile(ByteFile& file) { return RewriteView(View(file)); }
void RewriteFile(RecordFile& file) { Check(TryRewriteFile(file), "Rewrite", file.name); }
void RewriteFile(ByteFile& file) { Check(TryRewriteFile(file), "Rewrite", file.name); }

int TryCloseFile(RecordFile& file) { return CloseView(View(file)); }
int TryCloseFile(ByteFile& file) { return CloseView(View(file)); }
void CloseFile(RecordFile& file) { Check(TryCloseFile(file), "Close", file.name); }
void CloseFile(ByteFile& file) { Check(TryCloseFile(file), "Close", file.name); }

int TryEraseFile(RecordFile& file) { return EraseView(View(file)); }
int TryEraseFile(ByteFile& file) { return EraseView(View(file)); }
void EraseFile(RecordFile& file) { Check(TryEraseFile(file), "Erase", file.name); }
void EraseFile(ByteFile& file) { Check(TryEraseFile(file), "Erase", file.name); }

int TryRenameFile(RecordFile& file, const Text& newName)
{
    if (file.recordSize <= 0)
        return rtNotAssigned;
    if (const int code = DosRename(file.name, newName))
        return code;
    // Changed only after DOS has renamed the file, so after a failure the file keeps the name it
    // had, and the report of RenameFile() shows the old name.
    file.name = newName;
    return dosOk;
}

int TryRenameFile(ByteFile& file, const Text& newName)
{
    if (!file.assigned)
        return rtNotAssigned;
    if (const int code = DosRename(file.name, newName))
        return code;
    file.name = newName;
    return dosOk;
}

void RenameFile(RecordFile& file, const Text& newName) { Check(TryRenameFile(file, newName), "Rename", file.name); }
void RenameFile(ByteFile& file, const Text& newName) { Check(TryRenameFile(file, newName), "Rename", file.name); }

// ---- Records ----

int TryReadRecord(RecordFile& file, void* record) { return ReadView(View(file), record, file.recordSize); }
int TryWriteRecord(RecordFile& file, const void* record) { return WriteView(View(file), record, file.recordSize); }
void ReadRecord(RecordFile& file, void* record) { Check(TryReadRecord(file, record), "Read", file.name); }
void WriteRecord(RecordFile& file, const void* record) { Check(TryWriteRecord(file, record), "Write", file.name); }

int TrySeekRecord(RecordFile& file, std::int32_t recordNumber) { return SeekView(View(file), recordNumber); }
void SeekRecord(RecordFile& file, std::int32_t recordNumber)
{
    Check(TrySeekRecord(file, recordNumber), "Seek", file.name);
}

int TryRecordCount(RecordFile& file, std::int32_t& count)
{
    std::int32_t size = 0;
    std::int32_t position = 0;
    count = 0;
    if (const int code = MeasureView(View(file), size, position))
        return code;
    // A partial record at the end is not counted: 1000 bytes of 128-byte records give 7.
    count = size / file.recordSize;
    return dosOk;
}

int TryRecordPosition(RecordFile& file, std::int32_t& position)
{
    std::int32_t size = 0;
    std::int32_t bytes = 0;
    position = 0;
    if (const int code = MeasureView(View(file), size, bytes))
        return code;
    // Counted from 0, as TrySeekRecord() expects: byte 256 of 128-byte records is position 2.
    position = bytes / file.recordSize;
    return dosOk;
}

std::int32_t RecordCount(RecordFile& file)
{
    std::int32_t count = 0;
    Check(TryRecordCount(file, count), "Size", file.name);
    return count;
}

std::int32_t RecordPosition(RecordFile& file)
{
    std::int32_t position = 0;
    Check(TryRecordPosition(file, position), "Position", file.name);
    return position;
}

// ---- Bytes ----

int TryReadByte(ByteFile& file, std::uint8_t& value) { return ReadView(View(file), &value, 1); }
int TryWriteByte(ByteFile& file, std::uint8_t value) { return WriteView(View(file), &value, 1); }

std::uint8_t ReadByte(ByteFile& file)
{
    std::uint8_t value = 0;
    Check(TryReadByte(file, value), "Read", file.name);
    return value;
}

void WriteByte(ByteFile& file, std::uint8_t value) { Check(TryWriteByte(file, value), "Write", file.name); }

int TryReadBytes(ByteFile& file, void* buffer, int count) { return ReadView(View(file), buffer, count); }
int TryWriteBytes(ByteFile& file, const void* buffer, int count) { return WriteView(View(file), buffer, count); }
void ReadBytes(ByteFile& file, void* buffer, int count) { Check(TryReadBytes(file, buffer, count), "Read", file.name); }
void WriteBytes(ByteFile& file, const void* buffer, int count)
{
    Check(TryWriteBytes(file, buffer, count), "Write", file.name);
}

int TrySeekByte(ByteFile& file, std::int32_t position) { return SeekView(View(file), position); }
void SeekByte(ByteFile& file, std::int32_t position) { Check(TrySeekByte(file, position), "Seek", file.name); }

int TryByteCount(ByteFile& file, std::int32_t& count)
{
    std::int32_t position = 0;
    count = 0;
    return MeasureView(View(file), count, position);
}

int TryBytePosition(ByteFile& file, std::int32_t& position)
{
    std::int32_t size = 0;
    position = 0;
    return MeasureView(View(file), size, position);
}

std::int32_t ByteCount(ByteFile& file)
{
    std::int32_t count = 0;
    Check(TryByteCount(file, count), "Size", file.name);
    return count;
}

std::int32_t BytePosition(ByteFile& file)
{
    std::int32_t position = 0;
    Check(TryBytePosition(file, position), "Position", file.name);
    return position;
}

bool IsAtEnd(RecordFile& file)
{
    std::int32_t size = 0;
    std::int32_t position = 0;
    Check(MeasureView(View(file), size, position), "End test", file.name);
    // The end is reached as soon as no whole record is left. With 1000 bytes and records of 128,
    // position 896 gives 1024 > 1000, so it is true there, where ReadRecord() would halt on the
    // 104 bytes remaining. The sum is made in 64 bits so it cannot overflow near INT32_MAX.
    return static_cast<std::int64_t>(position) + file.recordSize > size;
}

bool IsAtEnd(ByteFile& file)
{
    std::int32_t size = 0;
    std::int32_t position = 0;
    Check(MeasureView(View(file), size, position), "End test", file.name);
    return position >= size;
}

// ---- Directories ----

Text GetDirectory(int drive)
{
    // DosGetDrive() counts from 0 for A, while the numbers here count from 1 and use 0 for the
    // current drive; with C current, 2 + 1 gives 3 and the letter 'C'.
    const int number = drive == 0 ? DosGetDrive() + 1 : drive;
    Text path = Text::Of(static_cast<char>('A' + number - 1));
    path.Append(":\\");
    Text directory;
    // On failure the path stays at the root, such as "C:\", and the caller is not told.
    if (DosGetCurrentDirectory(number, directory) == dosOk)
        path.Append(directory);
    return path;
}

int TryChangeDirectory(const Text& path)
{
    if (path.IsEmpty())
        return dosPathNotFound;
    if (path.Length() >= 2 && path.At(2) == ':') {
        char letter = static_cast<char>(path.At(1));
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (!IsDriveMapped(letter))
            return dosInvalidDrive;
        // A bare "C:" only selects the drive. With more after the colon the directory is changed
        // first, so a failure returns before the current drive has been switched.
        if (path.Length() > 2)
            if (const int code = DosChangeDirectory(path))
                return code;
        DosSetDrive(letter - 'A');
        return dosOk;
    }
    return DosChangeDirectory(path);
}

void ChangeDirectory(const Text& path)
{
    Check(TryChangeDirectory(path), "ChDir", path);
}
