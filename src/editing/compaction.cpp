#include "editing/compaction.h"

#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "input/text_routines.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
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

// The lines of the process at offset, its end line included; false when the
// offset lies outside the store or the store ends before the end line.
bool ReadWholeProcess(ByteFile& store, std::int32_t offset, std::vector<Text>& lines)
{
    lines.clear();
    if (offset < 0)
        return false;
    // Past the end a seek still succeeds; a failing one is the disk's, not the offset's.
    SeekByte(store, offset);
    Text line;
    do {
        if (!ReadStoreLineBeforeEnd(store, line))
            return false;
        lines.push_back(line);
    } while (!(line == Text::Of(processEndByte)));
    return true;
}

// A line takes its text and one byte more in the store (its end, or the byte
// an overlong line loses), so the old store's position is known without asking
// the file for it after every line.
std::int32_t LinesBytes(const std::vector<Text>& lines)
{
    std::int32_t bytes = 0;
    for (const Text& line : lines)
        bytes += line.Length() + 1;
    return bytes;
}

}   // namespace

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
    // A store that is there but cannot be read stops the program: going on
    // without compacting would let the change around this one close half done.
    ByteFile oldStore;
    if (!OpenExistingStore(oldStore, accessRead)) {
        EndFileChange();
        return;
    }
    ByteFile newStore;
    AssignFile(newStore, Text(newStoreName));
    RewriteFile(newStore);
    const std::int32_t total = ByteCount(oldStore);

    std::vector<Text> lines;   // one process, kept between entries for its room
    for (int i = 1; i <= shared.menuCount; ++i) {
        WriteAt(22, 13, Text("  MENU:  ") + shared.menuNames[i] + "        ");
        ShowProgress(done, total);
        LoadMenu(shared.menuNames[i]);
        for (int j = 1; j <= shared.entryCount; ++j) {
            MenuEntry& entry = shared.entries[j];
            const std::int32_t oldOffset = ProcessOffset(entry);
            SetProcessOffset(entry, newPosition);
            // A damaged offset (outside the store, or into a process the
            // store ends in) gets the empty process, as the panel shows it:
            // one broken entry must not stop every save that compacts.
            if (ReadWholeProcess(oldStore, oldOffset, lines))
                done = oldOffset + LinesBytes(lines);
            else
                lines.assign(1, Text::Of(processEndByte));
            for (const Text& line : lines)
                WriteStoreLine(newStore, line);
            newPosition += LinesBytes(lines);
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
