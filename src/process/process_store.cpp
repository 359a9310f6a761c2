#include "process/process_store.h"

#include <cassert>

#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "platform/change_overlay.h"
#include "platform/dos.h"
#include "platform/runtime.h"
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

// ReadStoreLine, except that the end of the store ends the line: false when it
// came before the line end, with text holding what was read.
static bool ReadStoreLineBeforeEnd(ByteFile& store, Text& text)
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
    AssignFile(store, Text(processStoreName));
    std::int32_t newOffset = 0;
    // Only a store that does not exist yet starts at 0. One that exists but
    // cannot be opened (read-only) stops the program here, before the menu is
    // pointed at an offset 0 that holds some other entry's process.
    const int opened = TryResetFile(store, accessReadWrite);
    if (opened == 0) {
        newOffset = ByteCount(store);
        CloseFile(store);
    } else if (opened != dosFileNotFound) {
        HaltWithRuntimeError(opened, "Reset QBK72.DAT");
    }

    // The menu points at the new process before it is written.
    SetProcessOffset(shared.entries[entryIndex], newOffset);
    SaveMenu(CurrentMenuName());

    const int reopened = TryResetFile(store, accessReadWrite);
    if (reopened == 0)
        SeekByte(store, newOffset);
    else if (reopened == dosFileNotFound)
        RewriteFile(store);
    else
        HaltWithRuntimeError(reopened, "Reset QBK72.DAT");
    WriteProcess(store, steps, stepCount, reload);
    CloseFile(store);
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
    const int error = TryResetFile(store, accessReadWrite);
    if (error != 0)
        return error;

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
    CloseFile(store);
    return 0;
}
