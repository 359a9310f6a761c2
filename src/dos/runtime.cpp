// The run time's files over the DOS services, and the stop with its report.
#include "dos/runtime.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/standard_output.h"
#include "machine/machine.h"

namespace
{

// What both kinds of file share; a byte file is a file of one-byte records.
struct FileView
{
    const Text& name;
    bool assigned;
    int& handle;
    int& accessMode;
    int recordSize;
    FileBuffer& buffer;
};

FileView View(RecordFile& file)
{
    return FileView{file.name, file.recordSize > 0, file.handle, file.accessMode, file.recordSize, file.buffer};
}

FileView View(ByteFile& file)
{
    return FileView{file.name, file.assigned, file.handle, file.accessMode, 1, file.buffer};
}

// Set when the failure an operation returns came from passing written bytes on,
// so that the stop names the write, whichever operation found it.
bool failedPassingWrites = false;

int CheckOpen(const FileView& file)
{
    if (!file.assigned)
        return rtNotAssigned;
    if (file.handle == 0)
        return rtNotOpen;
    return dosOk;
}

void EmptyBufferAt(FileBuffer& buffer, std::int32_t position)
{
    buffer.start = position;
    buffer.filled = 0;
    buffer.at = 0;
    buffer.writing = false;
}

std::int32_t PositionOf(const FileBuffer& buffer)
{
    return buffer.start + buffer.at;
}

// Writes the bytes that wait in the buffer. Afterwards the buffer is empty at
// the host's position, whatever happened.
int PassWritesOn(const FileView& file)
{
    FileBuffer& buffer = file.buffer;
    if (!buffer.writing || buffer.filled == 0) {
        if (buffer.writing)
            EmptyBufferAt(buffer, buffer.start);
        return dosOk;
    }
    int done = 0;
    int code = DosWrite(file.handle, buffer.bytes, buffer.filled, done);
    if (code == dosOk && done < buffer.filled)
        code = rtDiskFull;
    EmptyBufferAt(buffer, buffer.start + done);
    if (code != dosOk)
        failedPassingWrites = true;
    return code;
}

// Leaves the buffer empty with the host's position at the file's position, for
// a call that goes to DOS directly.
int SyncHost(const FileView& file)
{
    FileBuffer& buffer = file.buffer;
    if (buffer.writing)
        return PassWritesOn(file);
    const std::int32_t position = PositionOf(buffer);
    if (buffer.at != buffer.filled) {
        std::int32_t reached = 0;
        if (const int code = DosSeek(file.handle, position, seekFromStart, reached))
            return code;
    }
    EmptyBufferAt(buffer, position);
    return dosOk;
}

int OpenedView(FileView file, int handle, int accessMode)
{
    file.handle = handle;
    file.accessMode = accessMode;
    EmptyBufferAt(file.buffer, 0);
    return dosOk;
}

// Opening an open file starts it over, as the run time always did; what was
// written to it is passed on first.
int CloseBeforeOpening(FileView file)
{
    if (file.handle == 0)
        return dosOk;
    const int code = PassWritesOn(file);
    DosClose(file.handle);
    file.handle = 0;
    return code;
}

int ResetView(FileView file, int accessMode)
{
    failedPassingWrites = false;
    if (!file.assigned)
        return rtNotAssigned;
    if (const int code = CloseBeforeOpening(file))
        return code;
    int handle = 0;
    if (const int code = DosOpen(file.name, accessMode, handle))
        return code;
    return OpenedView(file, handle, accessMode);
}

int RewriteView(FileView file)
{
    failedPassingWrites = false;
    if (!file.assigned)
        return rtNotAssigned;
    if (const int code = CloseBeforeOpening(file))
        return code;
    int handle = 0;
    if (const int code = DosCreate(file.name, handle))
        return code;
    return OpenedView(file, handle, accessReadWrite);
}

int CloseView(FileView file)
{
    failedPassingWrites = false;
    if (const int code = CheckOpen(file))
        return code;
    const int written = PassWritesOn(file);
    const int handle = file.handle;
    file.handle = 0;
    const int closed = DosClose(handle);
    return written != dosOk ? written : closed;
}

int EraseView(const FileView& file)
{
    failedPassingWrites = false;
    if (!file.assigned)
        return rtNotAssigned;
    return DosErase(file.name);
}

int ReadView(FileView file, void* destination, int count)
{
    failedPassingWrites = false;
    if (const int code = CheckOpen(file))
        return code;
    if (file.accessMode == accessWrite)
        return rtNotOpenForInput;
    FileBuffer& buffer = file.buffer;
    if (buffer.writing)
        if (const int code = PassWritesOn(file))
            return code;
    auto* to = static_cast<std::uint8_t*>(destination);
    int copied = 0;
    while (copied < count) {
        if (buffer.at == buffer.filled) {
            // The host stands at the end of what the buffer holds.
            const std::int32_t position = PositionOf(buffer);
            int done = 0;
            if (count - copied >= fileReadAheadBytes) {
                EmptyBufferAt(buffer, position);
                const int code = DosRead(file.handle, to + copied, count - copied, done);
                EmptyBufferAt(buffer, position + done);
                if (code != dosOk)
                    return code;
                return copied + done < count ? rtReadPastEnd : dosOk;
            }
            EmptyBufferAt(buffer, position);
            if (const int code = DosRead(file.handle, buffer.bytes, fileReadAheadBytes, done))
                return code;
            buffer.filled = done;
            if (done == 0)
                return rtReadPastEnd;
        }
        const int take = std::min(count - copied, buffer.filled - buffer.at);
        std::memcpy(to + copied, buffer.bytes + buffer.at, static_cast<std::size_t>(take));
        buffer.at += take;
        copied += take;
    }
    return dosOk;
}

int WriteView(FileView file, const void* source, int count)
{
    failedPassingWrites = false;
    if (const int code = CheckOpen(file))
        return code;
    if (file.accessMode == accessRead)
        return rtNotOpenForOutput;
    FileBuffer& buffer = file.buffer;
    int done = 0;
    if (count <= 0) {
        // DOS cuts the file at the position on a write of nothing.
        if (const int code = SyncHost(file))
            return code;
        return DosWrite(file.handle, source, count, done);
    }
    if (!buffer.writing) {
        if (const int code = SyncHost(file))
            return code;
        buffer.writing = true;
    }
    if (buffer.filled + count > fileWriteBehindBytes) {
        if (const int code = PassWritesOn(file))
            return code;
        buffer.writing = true;
        if (count >= fileWriteBehindBytes) {
            const int code = DosWrite(file.handle, source, count, done);
            buffer.start += done;
            if (code != dosOk)
                return code;
            return done < count ? rtDiskFull : dosOk;
        }
    }
    std::memcpy(buffer.bytes + buffer.filled, source, static_cast<std::size_t>(count));
    buffer.filled += count;
    buffer.at = buffer.filled;
    return dosOk;
}

int SeekView(FileView file, std::int32_t unit)
{
    failedPassingWrites = false;
    if (const int code = CheckOpen(file))
        return code;
    const std::int64_t offset = static_cast<std::int64_t>(unit) * file.recordSize;
    if (offset < 0 || offset > INT32_MAX)
        return dosSeekError;
    FileBuffer& buffer = file.buffer;
    // Within what was read ahead the buffer serves on.
    if (!buffer.writing && offset >= buffer.start && offset <= buffer.start + buffer.filled) {
        buffer.at = static_cast<int>(offset - buffer.start);
        return dosOk;
    }
    if (const int code = PassWritesOn(file))
        return code;
    std::int32_t position = 0;
    if (const int code = DosSeek(file.handle, static_cast<std::int32_t>(offset), seekFromStart, position))
        return code;
    EmptyBufferAt(buffer, position);
    return dosOk;
}

// Size and position in bytes; the host's position is left where it was.
int MeasureView(FileView file, std::int32_t& size, std::int32_t& position)
{
    failedPassingWrites = false;
    if (const int code = CheckOpen(file))
        return code;
    FileBuffer& buffer = file.buffer;
    if (buffer.writing)
        if (const int code = PassWritesOn(file))
            return code;
    position = PositionOf(buffer);
    const std::int32_t host = buffer.start + buffer.filled;
    if (const int code = DosSeek(file.handle, 0, seekFromEnd, size))
        return code;
    std::int32_t ignored = 0;
    return DosSeek(file.handle, host, seekFromStart, ignored);
}

// Whether fewer than unit bytes are left at the position; what was read ahead
// answers without asking DOS.
int AtEndView(FileView file, bool& atEnd)
{
    failedPassingWrites = false;
    atEnd = false;
    if (const int code = CheckOpen(file))
        return code;
    const FileBuffer& buffer = file.buffer;
    if (!buffer.writing && buffer.filled - buffer.at >= file.recordSize)
        return dosOk;
    std::int32_t size = 0;
    std::int32_t position = 0;
    if (const int code = MeasureView(file, size, position))
        return code;
    atEnd = static_cast<std::int64_t>(position) + file.recordSize > size;
    return dosOk;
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

void Check(int code, const char* operation, const Text& name)
{
    if (code != dosOk)
        HaltWithRuntimeError(code, Where(failedPassingWrites ? "Write" : operation, name));
}

}   // namespace

// ---- Errors ----

const char* RuntimeErrorWords(int code)
{
    switch (code) {
    case dosFileNotFound: return "no such file";
    case dosPathNotFound: return "no such directory";
    case dosTooManyOpenFiles: return "too many open files";
    case dosAccessDenied: return "access denied";
    case dosInvalidHandle: return "not open";
    case dosInvalidAccessMode: return "not open that way";
    case dosInvalidDrive: return "no such drive";
    case dosSeekError: return "a seek failed";
    case dosWriteFault: return "a write failed";
    case dosReadFault: return "a read failed";
    case rtReadPastEnd: return "it ends too soon";
    case rtDiskFull: return "the disk is full";
    default: return "an error of the system";
    }
}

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

int TryResetFile(RecordFile& file, int accessMode)
{
    return ResetView(View(file), accessMode);
}
int TryResetFile(ByteFile& file, int accessMode)
{
    return ResetView(View(file), accessMode);
}
void ResetFile(RecordFile& file, int accessMode)
{
    Check(TryResetFile(file, accessMode), "Reset", file.name);
}
void ResetFile(ByteFile& file, int accessMode)
{
    Check(TryResetFile(file, accessMode), "Reset", file.name);
}

int TryRewriteFile(RecordFile& file)
{
    return RewriteView(View(file));
}
int TryRewriteFile(ByteFile& file)
{
    return RewriteView(View(file));
}
void RewriteFile(RecordFile& file)
{
    Check(TryRewriteFile(file), "Rewrite", file.name);
}
void RewriteFile(ByteFile& file)
{
    Check(TryRewriteFile(file), "Rewrite", file.name);
}

int TryCloseFile(RecordFile& file)
{
    return CloseView(View(file));
}
int TryCloseFile(ByteFile& file)
{
    return CloseView(View(file));
}
void CloseFile(RecordFile& file)
{
    Check(TryCloseFile(file), "Close", file.name);
}
void CloseFile(ByteFile& file)
{
    Check(TryCloseFile(file), "Close", file.name);
}

int TryEraseFile(RecordFile& file)
{
    return EraseView(View(file));
}
int TryEraseFile(ByteFile& file)
{
    return EraseView(View(file));
}
void EraseFile(RecordFile& file)
{
    Check(TryEraseFile(file), "Erase", file.name);
}
void EraseFile(ByteFile& file)
{
    Check(TryEraseFile(file), "Erase", file.name);
}

int TryRenameFile(RecordFile& file, const Text& newName)
{
    if (file.recordSize <= 0)
        return rtNotAssigned;
    if (const int code = DosRename(file.name, newName))
        return code;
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

void RenameFile(RecordFile& file, const Text& newName)
{
    Check(TryRenameFile(file, newName), "Rename", file.name);
}
void RenameFile(ByteFile& file, const Text& newName)
{
    Check(TryRenameFile(file, newName), "Rename", file.name);
}

// ---- Records ----

int TryReadRecord(RecordFile& file, void* record)
{
    return ReadView(View(file), record, file.recordSize);
}
int TryWriteRecord(RecordFile& file, const void* record)
{
    return WriteView(View(file), record, file.recordSize);
}
void ReadRecord(RecordFile& file, void* record)
{
    Check(TryReadRecord(file, record), "Read", file.name);
}
void WriteRecord(RecordFile& file, const void* record)
{
    Check(TryWriteRecord(file, record), "Write", file.name);
}

int TrySeekRecord(RecordFile& file, std::int32_t recordNumber)
{
    return SeekView(View(file), recordNumber);
}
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

int TryReadByte(ByteFile& file, std::uint8_t& value)
{
    // A byte already read ahead, as ReadByte takes it: the store's lines are
    // read a byte at a time, and the view of the file costs more than the byte.
    FileBuffer& buffer = file.buffer;
    if (file.assigned && file.handle != 0 && file.accessMode != accessWrite && !buffer.writing &&
        buffer.at < buffer.filled) {
        failedPassingWrites = false;
        value = buffer.bytes[buffer.at++];
        return dosOk;
    }
    return ReadView(View(file), &value, 1);
}
int TryWriteByte(ByteFile& file, std::uint8_t value)
{
    return WriteView(View(file), &value, 1);
}

std::uint8_t ReadByte(ByteFile& file)
{
    std::uint8_t value = 0;
    Check(TryReadByte(file, value), "Read", file.name);
    return value;
}

void WriteByte(ByteFile& file, std::uint8_t value)
{
    Check(TryWriteByte(file, value), "Write", file.name);
}

int TryReadBytes(ByteFile& file, void* buffer, int count)
{
    return ReadView(View(file), buffer, count);
}
int TryWriteBytes(ByteFile& file, const void* buffer, int count)
{
    return WriteView(View(file), buffer, count);
}
void ReadBytes(ByteFile& file, void* buffer, int count)
{
    Check(TryReadBytes(file, buffer, count), "Read", file.name);
}
void WriteBytes(ByteFile& file, const void* buffer, int count)
{
    Check(TryWriteBytes(file, buffer, count), "Write", file.name);
}

int TrySeekByte(ByteFile& file, std::int32_t position)
{
    return SeekView(View(file), position);
}
void SeekByte(ByteFile& file, std::int32_t position)
{
    Check(TrySeekByte(file, position), "Seek", file.name);
}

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
    bool atEnd = false;
    Check(AtEndView(View(file), atEnd), "End test", file.name);
    return atEnd;
}

bool IsAtEnd(ByteFile& file)
{
    bool atEnd = false;
    Check(AtEndView(View(file), atEnd), "End test", file.name);
    return atEnd;
}

// ---- Directories ----

Text GetDirectory(int drive)
{
    const int number = drive == 0 ? DosGetDrive() + 1 : drive;
    Text path = Text::Of(static_cast<char>('A' + number - 1));
    path.Append(":\\");
    Text directory;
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
