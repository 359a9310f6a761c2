#include "batch/batch_run.h"

#include "batch/batch_commands.h"
#include "batch/batch_output.h"
#include "dos/batch_folder.h"
#include "dos/dos.h"
#include "dos/runtime.h"

#include <cstdint>
#include <string>

BatchRun batchRun;

void ResetBatchRun()
{
    batchRun = BatchRun{};
}

namespace
{

constexpr int readChunk = 256;
constexpr std::uint8_t endOfFileMark = 0x1A;   // a DOS text file ends at Ctrl-Z
constexpr int maxPlaceLines = 8;

// name with the drive and directory it has in the current state of DOS.
Text FullDosPath(const Text& name)
{
    int drive = 0;
    int from = 1;
    if (name.Length() >= 2 && name.At(2) == ':') {
        drive = UpperByte(name.At(1)) - 'A' + 1;
        from = 3;
    }
    const Text path = name.Slice(from, name.Length());
    if (drive < 0 || drive > 26)
        return name;
    if (path.Length() >= 1 && path.At(1) == '\\')
        return GetDirectory(drive).Slice(1, 2) + path;
    Text directory = GetDirectory(drive);
    if (directory.At(directory.Length()) != '\\')
        directory.Append('\\');
    return directory + path;
}

// Where a batch's lines come from: a DOS path, or (the starter's own batch, in
// its private folder outside every drive) a host path.
struct BatchSource
{
    Text dosPath;
    std::string hostPath;
    // The bytes last read from the file, from byte cachedFrom on (to its end when
    // cacheWhole). Lines are taken from them only while nothing that could change
    // the file has run since they were read.
    mutable std::string cached;
    mutable std::int32_t cachedFrom = 0;
    mutable bool cacheWhole = false;
    mutable bool cacheValid = false;
};

int OpenBatch(const BatchSource& source, int& handle)
{
    if (!source.hostPath.empty())
        return DosOpenHostFile(source.hostPath, handle);
    return DosOpen(source.dosPath, 0, handle);
}

constexpr int cacheRoom = 4096;

// The line at position from the bytes read before, when they hold all of it.
bool CachedBatchLine(const BatchSource& batchPath, std::int32_t& position, Text& line, bool& atEnd)
{
    if (!batchPath.cacheValid || position < batchPath.cachedFrom)
        return false;
    const auto start = static_cast<std::size_t>(position - batchPath.cachedFrom);
    if (start > batchPath.cached.size())
        return false;
    std::size_t end = start;
    while (end < batchPath.cached.size() && batchPath.cached[end] != '\n' &&
           static_cast<std::uint8_t>(batchPath.cached[end]) != endOfFileMark)
        ++end;
    const bool marked =
        end < batchPath.cached.size() && static_cast<std::uint8_t>(batchPath.cached[end]) == endOfFileMark;
    if (end == batchPath.cached.size() && !batchPath.cacheWhole)
        return false;
    line = Text();
    for (std::size_t i = start; i < end; ++i)
        line.Append(batchPath.cached[i]);
    atEnd = end == start && !(end < batchPath.cached.size() && batchPath.cached[end] == '\n');
    if (marked)
        position = INT32_MAX;
    else
        position += static_cast<std::int32_t>(end - start) + (end < batchPath.cached.size() ? 1 : 0);
    if (line.Length() >= 1 && line.At(line.Length()) == '\r')
        line.Truncate(line.Length() - 1);
    return true;
}

// Reads the batch from position on, as much as the room holds, into its cache.
int FillBatchCache(const BatchSource& batchPath, std::int32_t position)
{
    int handle = 0;
    int code = OpenBatch(batchPath, handle);
    if (code != dosOk)
        return code;
    std::int32_t reached = 0;
    code = DosSeek(handle, position, seekFromStart, reached);
    char buffer[cacheRoom];
    int done = 0;
    if (code == dosOk)
        code = DosRead(handle, buffer, cacheRoom, done);
    // A read stops short only at the end of the file.
    batchPath.cached.assign(buffer, static_cast<std::size_t>(code == dosOk ? done : 0));
    batchPath.cacheWhole = done < cacheRoom;
    DosClose(handle);
    if (code != dosOk)
        return code;
    batchPath.cachedFrom = position;
    batchPath.cacheValid = true;
    return dosOk;
}

// Reads the line that starts at byte position of the batch, opening and closing
// the file for it, so that nothing stays open while a program runs. CR LF ends a
// line, and so does LF alone; a line longer than a Text keeps its start. What is
// read past the line is kept for the lines after it (see CachedBatchLine).
int ReadBatchLine(const BatchSource& batchPath, std::int32_t& position, Text& line, bool& atEnd)
{
    if (CachedBatchLine(batchPath, position, line, atEnd))
        return dosOk;
    if (FillBatchCache(batchPath, position) == dosOk && CachedBatchLine(batchPath, position, line, atEnd))
        return dosOk;
    // A line longer than the room (or a file that fails) is read as it comes.
    batchPath.cacheValid = false;
    line = Text();
    atEnd = false;
    int handle = 0;
    int code = OpenBatch(batchPath, handle);
    if (code != dosOk)
        return code;
    std::int32_t reached = 0;
    code = DosSeek(handle, position, seekFromStart, reached);
    bool anyByte = false;
    bool ended = false;
    while (code == dosOk && !ended) {
        char buffer[readChunk];
        int done = 0;
        code = DosRead(handle, buffer, readChunk, done);
        if (code != dosOk || done == 0)
            break;
        for (int i = 0; i < done && !ended; ++i) {
            const auto c = static_cast<std::uint8_t>(buffer[i]);
            if (c == endOfFileMark) {
                ended = true;
                position = INT32_MAX;   // nothing after the mark belongs to the file
                break;
            }
            anyByte = true;
            ++position;
            if (c == '\n')
                ended = true;
            else
                line.Append(static_cast<char>(c));
        }
    }
    DosClose(handle);
    if (line.Length() >= 1 && line.At(line.Length()) == '\r')
        line.Truncate(line.Length() - 1);
    atEnd = !anyByte;
    return code;
}

// A line's command: blanks and the @ in front dropped.
Text CommandOf(const Text& line)
{
    Text command = TrimmedLeading(line);
    if (command.Length() >= 1 && command.At(1) == '@')
        command = TrimmedLeading(command.Slice(2, command.Length()));
    return command;
}

bool IsLabelLine(const Text& line)
{
    const Text command = TrimmedLeading(line);
    return command.Length() >= 1 && command.At(1) == ':';
}

// The position just after the first line that defines label; false when none does.
bool FindLabel(const BatchSource& batchPath, const Text& label, std::int32_t& position)
{
    std::int32_t at = 0;
    for (;;) {
        Text line;
        bool atEnd = false;
        if (ReadBatchLine(batchPath, at, line, atEnd) != dosOk || atEnd)
            return false;
        if (IsLabelLine(line) && LabelName(line) == label) {
            position = at;
            return true;
        }
    }
}

// A batch the user ended at a pause still brings the shell back where it would
// have come back: the rest of the outermost batch is read for its Qbk line, and
// that line runs with the drive and directory changes just before it.
void RunRestartOfTheRest(const BatchSource& batchPath, std::int32_t position)
{
    Text places[maxPlaceLines];
    int placeCount = 0;
    for (;;) {
        Text line;
        bool atEnd = false;
        if (ReadBatchLine(batchPath, position, line, atEnd) != dosOk || atEnd)
            return;
        const Text command = CommandOf(line);
        if (IsRestartLine(command)) {
            BatchParameters none;
            batchRun.terminated = false;
            for (int i = 0; i < placeCount; ++i)
                RunCommand(places[i], none);
            RunCommand(command, none);
            batchRun.terminated = true;
            return;
        }
        if (IsPlaceLine(command) && placeCount < maxPlaceLines)
            places[placeCount++] = command;
        else if (!Trimmed(command).IsEmpty() && !IsLabelLine(line))
            placeCount = 0;
    }
}

// Whether line is one that cannot change a file or wait on the user: after any
// other line the batch is read again from its file, so that a program (or the
// user at a pause) may edit it and the batch goes on with what is there now.
bool LeavesTheBatchAlone(const Text& line)
{
    const Text command = CommandOf(line);
    if (Trimmed(command).IsEmpty() || command.At(1) == ':')
        return true;
    int verbEnd = 0;
    const Text verb = InnerVerb(command, verbEnd);
    return verb == "ECHO" || verb == "REM" || verb == "GOTO" || verb == "SHIFT" || IsPlaceLine(command);
}

bool RunBatchFrom(const BatchSource& batchPath, const Text& dosName, BatchParameters& parameters);

}   // namespace

void RunBatchLine(const Text& line, BatchParameters& parameters)
{
    // Trailing blanks stay: "ECHO Loading " with an empty description prints them.
    const Text trimmed = TrimmedLeading(line);
    const bool quiet = trimmed.Length() >= 1 && trimmed.At(1) == '@';
    const Text command = CommandOf(line);
    // Empty lines and labels do nothing and are not shown.
    if (Trimmed(command).IsEmpty() || command.At(1) == ':')
        return;
    if (batchRun.echoOn && !quiet)
        WriteOutLine(GetDirectory(0) + '>' + EchoedLine(command, parameters));
    RunCommand(command, parameters);
}

bool RunBatch(const Text& dosName, BatchParameters& parameters)
{
    // The batch stays the same file while its lines change the current directory.
    BatchSource source;
    source.dosPath = FullDosPath(dosName);
    return RunBatchFrom(source, dosName, parameters);
}

bool RunHostBatch(const std::string& hostPath, const Text& calledAs, BatchParameters& parameters)
{
    BatchSource source;
    source.hostPath = hostPath;
    return RunBatchFrom(source, calledAs, parameters);
}

namespace
{

bool RunBatchFrom(const BatchSource& batchPath, const Text& dosName, BatchParameters& parameters)
{
    std::int32_t position = 0;
    bool firstLine = true;
    ++batchRun.callDepth;
    for (;;) {
        Text line;
        bool atEnd = false;
        const int code = ReadBatchLine(batchPath, position, line, atEnd);
        if (code != dosOk) {
            if (firstLine) {
                --batchRun.callDepth;
                return false;
            }
            // The batch went away under a program it ran; what is left cannot run.
            ReportLineFailure("the batch file is gone:", dosName);
            break;
        }
        firstLine = false;
        if (atEnd)
            break;
        RunBatchLine(line, parameters);
        if (!LeavesTheBatchAlone(line))
            batchPath.cacheValid = false;
        if (batchRun.restartRequested)
            break;
        if (batchRun.terminated) {
            if (batchRun.callDepth == 1)
                RunRestartOfTheRest(batchPath, position);
            break;
        }
        if (batchRun.jumpPending) {
            batchRun.jumpPending = false;
            if (!FindLabel(batchPath, batchRun.jumpLabel, position)) {
                ReportLineFailure("Label not found");
                break;
            }
        }
    }
    --batchRun.callDepth;
    return true;
}

}   // namespace
