#include "shell/launch_batch.h"

#include <cassert>
#include <string>

#include "dos/batch_folder.h"
#include "dos/runtime.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "state/shared_state.h"

// RN.BAT is a DOS text file: every line ends with CR LF. The end goes out on
// its own, so a store line of the full 255 characters keeps it.
constexpr char lineEnd[] = {'\r', '\n'};

// A CR or LF inside a text would end the batch line there and start another
// that the batch runs as a command, and 1Ah, the end of a DOS text file, would
// end the whole batch, the entry's commands and the restart unrun; as a space
// the text stays one line of a batch that goes on.
static Text OneBatchLine(const Text& line)
{
    Text safe = line;
    for (int i = 1; i <= safe.Length(); ++i)
        if (safe.At(i) == '\r' || safe.At(i) == '\n' || safe.At(i) == 0x1A)
            safe.SetAt(i, ' ');
    return safe;
}

// DOS acts on <, > and | in every line, an ECHO line too (it would make or
// read files, or start a pipe), and expands %NAME% and %1. The loading line only
// shows the description, so those signs go out as the code page's look-alikes,
// which DOS prints as they are («, », │), and % doubled, which it prints as one.
static Text InertEchoText(const Text& text)
{
    Text inert;
    for (int i = 1; i <= text.Length(); ++i) {
        const char c = static_cast<char>(text.At(i));
        if (c == '<')
            inert.Append('\xAE');
        else if (c == '>')
            inert.Append('\xAF');
        else if (c == '|')
            inert.Append('\xB3');
        else if (c == '%')
            inert.Append("%%");
        else
            inert.Append(c);
    }
    return inert;
}

// The batch is put together whole and written in one piece, so that no
// reader ever sees half of it and nothing is written through what stands in
// its place.
static void AddBatchLine(std::string& batch, const Text& text)
{
    const Text line = OneBatchLine(text);
    batch.append(line.View());
    batch.append(lineEnd, 2);
}

void WriteLaunchBatch()
{
    const int entryNumber = shared.entryRow + shared.entryTop;
    assert(entryNumber >= 1 && entryNumber <= maxEntries && "launch without a current entry");
    const MenuEntry& entry = shared.entries[entryNumber];

    std::string batch;
    AddBatchLine(batch, Text("@ECHO OFF"));
    AddBatchLine(batch, Text("ECHO Loading ") + InertEchoText(Description(entry)));

    // Each line goes straight into the batch, so a process of any length is
    // copied whole; the walk's own list has room only for what the editor writes.
    ByteFile store;
    AssignFile(store, Text(processStoreName));
    if (const int error = TryResetFile(store, accessRead))
        HaltWithRuntimeError(error, "Reset QBK72.DAT");
    SeekByte(store, ProcessOffset(entry));
    for (;;) {
        const Text line = ReadStoreLine(store);
        if (line == Text::Of(processEndByte))
            break;
        if (line == Text::Of(noReloadByte))
            shared.autoReload = false;
        else
            AddBatchLine(batch, line);
    }
    CloseFile(store);

    if (shared.autoReload) {
        AddBatchLine(batch, GetDirectory(0).Slice(1, 2));
        AddBatchLine(batch, Text("CD\\ "));
        AddBatchLine(batch, Text("Qbk ") + CurrentMenuName());
    }
    if (const int error = WriteLaunchBatchFile(batch))
        HaltWithRuntimeError(error, "Rewrite RN.BAT");
}

void WriteGoodbyeBatch()
{
    std::string batch;
    AddBatchLine(batch, Text("@ECHO OFF"));
    AddBatchLine(batch, Text("CD\\"));
    AddBatchLine(batch, Text("ECHO GoodBye."));
    WriteLaunchBatchFile(batch);
}
