// The run time's buffered file over the DOS services, under every operation
// of both kinds of file (runtime_files.cpp), and the stop with its report.
#include "dos/runtime.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dos/dos.h"
#include "dos/runtime_internal.h"
#include "dos/standard_output.h"
#include "machine/machine.h"

RunTimeState runTime;

FileView View(RecordFile& file)
{
    return FileView{file.name, file.recordSize > 0, file.handle, file.accessMode, file.recordSize, file.buffer};
}

FileView View(ByteFile& file)
{
    return FileView{file.name, file.assigned, file.handle, file.accessMode, 1, file.buffer};
}

namespace
{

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

// The run time reports a disk that took only part of a write with its own
// code, whatever the DOS call said.
int RuntimeCodeOfWrite(int code)
{
    return code == dosDiskFull ? rtDiskFull : code;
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
    const int code = RuntimeCodeOfWrite(DosWrite(file.handle, buffer.bytes, buffer.filled, done));
    EmptyBufferAt(buffer, buffer.start + done);
    if (code != dosOk)
        runTime.failedPassingWrites = true;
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

Text Where(const char* operation, const Text& name)
{
    Text where(operation);
    if (!name.IsEmpty()) {
        where.Append(' ');
        where.Append(name);
    }
    return where;
}

}   // namespace

int HaltAtFailedStep(int code)
{
    if (code != 0)
        if (const char* step = TakeFailedStep())
            HaltWithRuntimeError(code, step);
    return code;
}

int ResetView(FileView file, int accessMode)
{
    runTime.failedPassingWrites = false;
    if (!file.assigned)
        return rtNotAssigned;
    if (const int code = CloseBeforeOpening(file))
        return code;
    int handle = 0;
    if (const int code = DosOpen(file.name, accessMode, handle))
        return HaltAtFailedStep(code);
    return OpenedView(file, handle, accessMode);
}

int RewriteView(FileView file)
{
    runTime.failedPassingWrites = false;
    if (!file.assigned)
        return rtNotAssigned;
    if (const int code = CloseBeforeOpening(file))
        return code;
    int handle = 0;
    if (const int code = DosCreate(file.name, handle))
        return HaltAtFailedStep(code);
    return OpenedView(file, handle, accessReadWrite);
}

int CloseView(FileView file)
{
    runTime.failedPassingWrites = false;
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
    runTime.failedPassingWrites = false;
    if (!file.assigned)
        return rtNotAssigned;
    return DosErase(file.name);
}

int ReadView(FileView file, void* destination, int count)
{
    runTime.failedPassingWrites = false;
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
    runTime.failedPassingWrites = false;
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
            const int code = RuntimeCodeOfWrite(DosWrite(file.handle, source, count, done));
            buffer.start += done;
            return code;
        }
    }
    std::memcpy(buffer.bytes + buffer.filled, source, static_cast<std::size_t>(count));
    buffer.filled += count;
    buffer.at = buffer.filled;
    return dosOk;
}

int SeekView(FileView file, std::int32_t unit)
{
    runTime.failedPassingWrites = false;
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
    runTime.failedPassingWrites = false;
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
    runTime.failedPassingWrites = false;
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

void Check(int code, const char* operation, const Text& name)
{
    if (code != dosOk)
        HaltWithRuntimeError(code, Where(runTime.failedPassingWrites ? "Write" : operation, name));
}

void ResetRunTime()
{
    runTime = RunTimeState{};
}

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
