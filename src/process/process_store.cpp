#include "process/process_store.h"

#include <cassert>

#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"

// A reader never takes more than this many bytes for one line, so a damaged
// store without line ends still moves on.
constexpr int maxStoreLineBytes = 256;

Text ReadStoreLine(ByteFile& store)
{
    Text text;
    int count = 0;
    for (;;) {
        const std::uint8_t byte = ReadByte(store);
        ++count;
        if (byte == lineEndByte || count == maxStoreLineBytes) {
            // The 256th byte of an unended line is consumed but has no room.
            if (byte != lineEndByte)
                text.Append(static_cast<char>(byte));
            return text;
        }
        text.Append(static_cast<char>(byte));
    }
}

bool ReadStoreLineBeforeEnd(ByteFile& store, Text& text)
{
    text = Text();
    for (int count = 1;; ++count) {
        std::uint8_t byte = 0;
        const int error = TryReadByte(store, byte);
        if (error == rtReadPastEnd)
            return false;
        if (error != 0)
            HaltWithRuntimeError(error, Text("Read ") + store.name);
        if (byte == lineEndByte)
            return true;
        text.Append(static_cast<char>(byte));
        if (count == maxStoreLineBytes)
            return true;
    }
}

void WriteStoreLine(ByteFile& store, const Text& text)
{
    if (!text.IsEmpty())
        WriteBytes(store, text.chars, text.Length());
    WriteByte(store, static_cast<std::uint8_t>(lineEndByte));
}

bool OpenExistingStore(ByteFile& store, int accessMode)
{
    AssignFile(store, Text(processStoreName));
    const int opened = TryResetFile(store, accessMode);
    if (opened == dosFileNotFound)
        return false;
    if (opened != 0)
        HaltWithRuntimeError(opened, "Reset QBK72.DAT");
    return true;
}

void OpenStoreAt(ByteFile& store, std::int32_t offset)
{
    if (OpenExistingStore(store, accessReadWrite))
        SeekByte(store, offset);
    else
        RewriteFile(store);
}

std::int32_t OpenStoreToAppend(ByteFile& store)
{
    if (!OpenExistingStore(store, accessReadWrite)) {
        RewriteFile(store);
        return 0;
    }
    const std::int32_t end = ByteCount(store);
    SeekByte(store, end);
    return end;
}

void WriteProcess(ByteFile& store, const ProcessStep steps[], int stepCount, bool reload)
{
    // Both start empty, so the first step always gets a drive and a directory line.
    Text lastDrive;
    Text lastDirectory;
    for (int i = 1; i <= stepCount; ++i) {
        const ProcessStep& step = steps[i];
        const Text drive = step.dir.Slice(1, 2);
        const Text directory = step.dir.Slice(3, step.dir.Length());
        if (!(drive == lastDrive))
            WriteStoreLine(store, drive);
        if (!(directory == lastDirectory) || !(drive == lastDrive))
            WriteStoreLine(store, Text("CD ") + directory);
        lastDrive = drive;
        lastDirectory = directory;
        WriteStoreLine(store, step.program + ' ' + step.parameters);
    }
    if (!reload)
        WriteStoreLine(store, Text::Of(noReloadByte));
    WriteStoreLine(store, Text::Of(processEndByte));
}

void SaveProcess(int entryIndex, const ProcessStep steps[], int stepCount, bool reload)
{
    if (stepCount <= 0)
        return;
    assert(entryIndex >= 1 && entryIndex <= maxEntries && "entry outside the loaded menu");
    if (stepCount > maxProcessSteps)
        stepCount = maxProcessSteps;

    // The menu and the store change together or not at all, so the entry never
    // points past the end of the store.
    OpenFileChange();
    ByteFile store;
    std::int32_t newOffset = 0;
    // Only a store that does not exist yet starts at 0; one that cannot be
    // opened stops the program before the menu is touched.
    if (OpenExistingStore(store, accessReadWrite)) {
        newOffset = ByteCount(store);
        CloseFile(store);
    }

    // The menu points at the new process before it is written.
    SetProcessOffset(shared.entries[entryIndex], newOffset);
    SaveMenu(CurrentMenuName());

    OpenStoreAt(store, newOffset);
    WriteProcess(store, steps, stepCount, reload);
    CloseFile(store);
    // The aliases the process names stay their files' from now on; a table
    // that cannot be written fails the save, or the alias could later name
    // another file.
    if (const int code = HaltAtFailedStep(KeepNotedAliases()))
        HaltWithRuntimeError(code, Text("Keep ") + Text(aliasTableName));
    EndFileChange();
}

int WalkProcess(const Text& storeName, std::int32_t offset, ProcessLines& lines, StoreEnd atStoreEnd)
{
    lines.lineCount = 0;
    lines.droppedCount = 0;
    lines.reload = true;
    lines.cutShort = false;

    ByteFile store;
    AssignFile(store, storeName);
    // Read only: inside a change an open for writing would make a new copy of
    // the whole store, and the other shells would see a change of nothing.
    const int error = TryResetFile(store, accessRead);
    if (error != 0)
        return error;
    WalkOpenProcess(store, offset, lines, atStoreEnd);
    CloseFile(store);
    return 0;
}

void WalkOpenProcess(ByteFile& store, std::int32_t offset, ProcessLines& lines, StoreEnd atStoreEnd)
{
    lines.lineCount = 0;
    lines.droppedCount = 0;
    lines.reload = true;
    lines.cutShort = false;

    if (atStoreEnd == StoreEnd::halts)
        SeekByte(store, offset);
    else if (TrySeekByte(store, offset) != 0)
        lines.cutShort = true;   // a negative offset: nothing of the store belongs to it
    while (!lines.cutShort) {
        Text line;
        if (atStoreEnd == StoreEnd::halts)
            line = ReadStoreLine(store);
        else if (!ReadStoreLineBeforeEnd(store, line)) {
            lines.cutShort = true;
            if (line.IsEmpty())
                break;
        }
        if (line == Text::Of(processEndByte))
            break;
        if (line == Text::Of(noReloadByte))
            lines.reload = false;
        else if (lines.lineCount < maxProcessLines)
            lines.lines[++lines.lineCount] = line;
        else
            ++lines.droppedCount;
    }
}
