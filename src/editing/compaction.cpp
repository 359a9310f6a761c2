#include "editing/compaction.h"

#include <cstdint>

#include "console/screen.h"
#include "input/text_routines.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "platform/change_overlay.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/standard_output.h"
#include "platform/text.h"
#include "process/process_store.h"
#include "screens/boxes.h"
#include "screens/main_screen.h"
#include "state/shared_state.h"

namespace
{

constexpr const char* newStoreName = "TEMP.DAT";

// Done / Total x 100 with two decimals, right-aligned in six. An empty old
// store has nothing left to do, so it shows as complete.
Text PercentText(std::int32_t done, std::int32_t total)
{
    std::int64_t hundredths = 10000;
    if (total > 0)
        hundredths = (static_cast<std::int64_t>(done) * 10000 + total / 2) / total;
    const int whole = static_cast<int>(hundredths / 100);
    const int fraction = static_cast<int>(hundredths % 100);
    return PadLeftTo(ZeroPadded(whole, 0) + '.' + ZeroPadded(fraction, 2), 6);
}

void ShowProgress(std::int32_t done, std::int32_t total)
{
    WriteAt(42, 13, PercentText(done, total) + "% Complete");
}

// The walk sees only what the catalogue and the loaded menu have room for. A
// process it does not see would be left out of the new store while its entry
// still points at the old offset, which then starts another process or none.
bool WalkSeesEveryEntry()
{
    if (!shared.catalogueHoldsAll)
        return false;
    for (int i = 1; i <= shared.menuCount; ++i) {
        RecordFile menu;
        AssignFile(menu, shared.menuNames[i] + ".MNU", menuRecordBytes);
        // One that cannot be opened stops the walk when it is loaded.
        if (TryResetFile(menu, accessRead) != 0)
            continue;
        const std::int32_t records = RecordCount(menu);
        CloseFile(menu);
        if (records - 1 > maxEntries)
            return false;
    }
    return true;
}

}  // namespace

void CompactProcessStore()
{
    DrawMessageBox();
    WriteAt(20, 11, Text::Of(lineV) + "  Please Wait, Compressing Data...    " + lineV);

    // The menus saved during the walk point into the new store; they reach the
    // disk together with it when the change closes, never before.
    OpenFileChange();
    ScanMenuCatalogue();
    std::int32_t newPosition = 0;
    // Out of sight of the walk, the store stays as it is: its dead bytes are
    // kept, and every entry's offset stays good.
    if (shared.menuCount == 0 || !WalkSeesEveryEntry()) {
        EndFileChange();
        return;
    }
    std::int32_t done = 1;
    ByteFile oldStore;
    AssignFile(oldStore, Text(processStoreName));
    const int opened = TryResetFile(oldStore, accessRead);
    if (opened == dosFileNotFound) {
        EndFileChange();
        return;
    }
    // A store that is there but cannot be read is not a missing one: going on
    // without compacting would let the change around this one close half done.
    if (opened != 0)
        HaltWithRuntimeError(opened, "Reset QBK72.DAT");
    ByteFile newStore;
    AssignFile(newStore, Text(newStoreName));
    RewriteFile(newStore);
    const std::int32_t total = ByteCount(oldStore);

    for (int i = 1; i <= shared.menuCount; ++i) {
        WriteAt(22, 13, Text("  MENU:  ") + shared.menuNames[i] + "        ");
        ShowProgress(done, total);
        LoadMenu(shared.menuNames[i]);
        for (int j = 1; j <= shared.entryCount; ++j) {
            MenuEntry& entry = shared.entries[j];
            const std::int32_t oldOffset = ProcessOffset(entry);
            SeekByte(oldStore, oldOffset);
            SetProcessOffset(entry, newPosition);
            // A line read takes its text and one byte more (its end, or the
            // byte an overlong line loses), so the old store's position is
            // known without asking the file for it after every line.
            std::int32_t read = 0;
            Text line;
            do {
                line = ReadStoreLine(oldStore);
                WriteStoreLine(newStore, line);
                read += line.Length() + 1;
                done = oldOffset + read;
                newPosition += line.Length() + 1;
            } while (!(line == Text::Of(processEndByte)));
            ShowProgress(done, total);
        }
        SaveMenu(shared.menuNames[i]);
    }

    CloseFile(oldStore);
    CloseFile(newStore);
    AssignFile(oldStore, Text("QBK72.Dat"));
    EraseFile(oldStore);
    AssignFile(newStore, Text("Temp.Dat"));
    RenameFile(newStore, Text("QBK72.Dat"));
    EndFileChange();
}
