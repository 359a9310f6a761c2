// The run time's operations on record and byte files, each in its two forms,
// and on directories.
#include "dos/runtime.h"

#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/runtime_internal.h"

// ---- Files ----

void AssignFile(RecordFile& file, const Text& name, int recordSize)
{
    // Starting from a fresh record drops the old handle and any bytes still waiting in the buffer,
    // which is why the file has to be closed before it is named anew.
    file = RecordFile{};
    file.name = name;
    // The size also marks the file as assigned: View takes anything above 0 as assigned, so with a
    // size of 0 later operations give rtNotAssigned.
    file.recordSize = recordSize;
}

void AssignFile(ByteFile& file, const Text& name)
{
    file = ByteFile{};
    file.name = name;
    // Bytes have no record size to serve as the mark, so this kind keeps a flag of its own; View
    // gives it a unit of 1.
    file.assigned = true;
}

template <RunTimeFile File> int TryResetFile(File& file, int accessMode)
{
    // The view refers to the fields of file, so the handle, mode and emptied buffer that ResetView
    // sets are there for the next call.
    return ResetView(View(file), accessMode);
}
template <RunTimeFile File> void ResetFile(File& file, int accessMode)
{
    Check(TryResetFile(file, accessMode), "Reset", file.name);
}

template <RunTimeFile File> int TryRewriteFile(File& file)
{
    // A file still open has its waiting bytes written and is closed first; if that write fails,
    // nothing is created and its code comes back.
    return RewriteView(View(file));
}
template <RunTimeFile File> void RewriteFile(File& file)
{
    Check(TryRewriteFile(file), "Rewrite", file.name);
}

template <RunTimeFile File> int TryCloseFile(File& file)
{
    // The handle is 0 afterwards even when the last write or the close fails, so a second try
    // gives rtNotOpen. A failed write's code wins over that of the close.
    return CloseView(View(file));
}
template <RunTimeFile File> void CloseFile(File& file)
{
    // Closing a file that is not open stops with "Runtime error 103 at Close NAME."; if waiting
    // bytes could not be written, the report says Write instead of Close.
    Check(TryCloseFile(file), "Close", file.name);
}

template <RunTimeFile File> int TryEraseFile(File& file)
{
    return EraseView(View(file));
}
template <RunTimeFile File> void EraseFile(File& file)
{
    Check(TryEraseFile(file), "Erase", file.name);
}

template <RunTimeFile File> int TryRenameFile(File& file, const Text& newName)
{
    if (!View(file).assigned)
        return rtNotAssigned;
    // Even this Try form can end the program, when the DOS services kept a failed step for the
    // code.
    if (const int code = DosRename(file.name, newName))
        return HaltAtFailedStep(code);
    // Set only after success, so after a failure the record, and the report of RenameFile, still
    // carry the old name.
    file.name = newName;
    return dosOk;
}
template <RunTimeFile File> void RenameFile(File& file, const Text& newName)
{
    Check(TryRenameFile(file, newName), "Rename", file.name);
}

template <RunTimeFile File> bool IsAtEnd(File& file)
{
    bool atEnd = false;
    // With records of 10 bytes in a file of 25, position 20 counts as the end, since 20 + 10 is
    // more than 25.
    Check(AtEndView(View(file), atEnd), "End test", file.name);
    return atEnd;
}

// Each operation above, for both kinds of file.
template int TryResetFile(RecordFile&, int);
// The header only declares these templates, so other sources link against the instances made here;
// a new operation needs a line for each kind of file.
template int TryResetFile(ByteFile&, int);
template void ResetFile(RecordFile&, int);
template void ResetFile(ByteFile&, int);
template int TryRewriteFile(RecordFile&);
template int TryRewriteFile(ByteFile&);
template void RewriteFile(RecordFile&);
template void RewriteFile(ByteFile&);
template int TryCloseFile(RecordFile&);
template int TryCloseFile(ByteFile&);
template void CloseFile(RecordFile&);
template void CloseFile(ByteFile&);
template int TryEraseFile(RecordFile&);
template int TryEraseFile(ByteFile&);
template void EraseFile(RecordFile&);
template void EraseFile(ByteFile&);
template int TryRenameFile(RecordFile&, const Text&);
template int TryRenameFile(ByteFile&, const Text&);
template void RenameFile(RecordFile&, const Text&);
template void RenameFile(ByteFile&, const Text&);
template bool IsAtEnd(RecordFile&);
template bool IsAtEnd(ByteFile&);

// ---- Records ----

int TryReadRecord(RecordFile& file, void* record)
{
    // A part of a record at the end is copied and passed over before 100 comes back, so the
    // position then stands at the end of the file.
    return ReadView(View(file), record, file.recordSize);
}
int TryWriteRecord(RecordFile& file, const void* record)
{
    // Success may only mean that the record waits in the buffer. With records of 100 bytes five
    // are held, and the sixth, which would make 600, first sends those 500 on.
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
    // SeekView multiplies by the record size in 64 bits; an offset below 0 or above INT32_MAX
    // gives dosSeekError.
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
    // Waiting writes are passed on before measuring, so they count. An unassigned file returns
    // here, which keeps its record size of 0 out of the division below.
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
    // This is the position in the buffer, not the host's: after one record of 100 bytes the host
    // may have read 4096, yet the answer is 1.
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
    // These are the conditions ReadView checks; when one fails, the call below finds the proper
    // error code or refills the buffer.
    if (file.assigned && file.handle != 0 && file.accessMode != accessWrite && !buffer.writing &&
        buffer.at < buffer.filled) {
        // ReadView clears this too, so both ways leave the same state.
        runTime.failedPassingWrites = false;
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
    // Check does not return on a failure, so this 0 is never handed out as a byte read.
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
    // A count of 0 is not idle: it cuts the file at the position.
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
    // MeasureView gives the size first, then the position; both are std::int32_t, so the compiler
    // would not notice a swap.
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

// ---- Directories ----

Text GetDirectory(int drive)
{
    // DosGetDrive counts from 0 and this number from 1: with C: current, 2 + 1 gives 3, and 'A' +
    // 3 - 1 is 'C' again.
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
    // Text counts its characters from 1, so the colon of "D:\X" is at 2.
    if (path.Length() >= 2 && path.At(2) == ':') {
        char letter = static_cast<char>(path.At(1));
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        // Asked first because the result of DosSetDrive below is not looked at.
        if (!IsDriveMapped(letter))
            return dosInvalidDrive;
        // The directory goes before the drive, so a failure here leaves the current drive as it
        // was. "D:" alone has length 2 and skips this step.
        if (path.Length() > 2)
            if (const int code = DosChangeDirectory(path))
                return code;
        // Drives count from 0 here, so 'C' gives 2.
        DosSetDrive(letter - 'A');
        return dosOk;
    }
    return DosChangeDirectory(path);
}

void ChangeDirectory(const Text& path)
{
    Check(TryChangeDirectory(path), "ChDir", path);
}
