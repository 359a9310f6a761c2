#include "editing/title_editing.h"

#include <cstdint>

#include "console/mouse.h"
#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "editing/editing_panel.h"
#include "editing/editing_state.h"
#include "editing/menu_change.h"
#include "input/input_field.h"
#include "input/text_routines.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"

namespace
{

constexpr int fieldColumn = 3;
constexpr int titleFieldRow = 17;
constexpr int entryFieldRow = 20;
constexpr int fieldWidth = 44;

// True when a sorts after b: bytes compared unsigned, a to z as A to Z, and a
// text that is the start of the other first.
bool SortsAfter(const Text& a, const Text& b)
{
    const Text upperA = UpperText(a);
    const Text upperB = UpperText(b);
    const int common = upperA.Length() < upperB.Length() ? upperA.Length() : upperB.Length();
    for (int i = 1; i <= common; ++i)
        if (upperA.At(i) != upperB.At(i))
            return upperA.At(i) > upperB.At(i);
    return upperA.Length() > upperB.Length();
}

// Swaps entries k and k + 1 when they are out of order; true when it did.
bool OrderNeighbours(int k)
{
    if (!SortsAfter(Description(shared.entries[k]), Description(shared.entries[k + 1])))
        return false;
    const MenuEntry entry = shared.entries[k];
    shared.entries[k] = shared.entries[k + 1];
    shared.entries[k + 1] = entry;
    const bool tag = shared.tagged[k];
    shared.tagged[k] = shared.tagged[k + 1];
    shared.tagged[k + 1] = tag;
    return true;
}

}   // namespace

void EditMenuTitle()
{
    MoveCursor(fieldColumn, titleFieldRow);
    SetColours(15, 1);
    Text edit = TrimTrailing(shared.menuTitle);
    Write(edit);
    MoveCursor(fieldColumn, titleFieldRow);
    NormalCursor();
    InputField(edit, menuTextLength, fieldWidth, shared.inputCancelled);
    HideCursor();

    // The title as this save found it: it is saved only over that.
    Text read = shared.menuTitle;
    if (!shared.inputCancelled && !(TrimTrailing(edit) == TrimTrailing(shared.menuTitle))) {
        edit = PadRightTo(edit, menuTextLength);
        while (OpenMenuChange()) {
            // A title belongs to its menu wherever another shell moved its entries.
            if (ReadMenusAgainIfChanged() == MenuReading::menuGone) {
                RefuseMenuChange(menuGoneMessage);
                return;
            }
            if (TrimTrailing(shared.menuTitle) == TrimTrailing(edit)) {
                CloseMenuChange();
                break;
            }
            if (!(TrimTrailing(shared.menuTitle) == TrimTrailing(read))) {
                read = shared.menuTitle;
                DrawEditLegend();
                if (SaveOverTheirs(read))
                    continue;
                break;
            }
            // Record 0 only: the entries behind it stay exactly as they are on disk.
            RecordFile file;
            AssignFile(file, CurrentMenuName() + ".MNU", menuRecordBytes);
            ResetFile(file, accessReadWrite);
            MenuTitleRecord record;
            SetMenuText(record.title, edit);
            WriteRecord(file, &record);
            CloseFile(file);
            shared.menuTitle = edit;
            CloseMenuChange();
            break;
        }
    }
    DrawEditLegend();
}

void EditDescription(bool save)
{
    const int n = editing.panelEntry;
    // Taken from the reading the field shows, before another shell can change it.
    EntryMark mark = save ? MarkOfEntryAndProcess(n) : MarkOfEntry(n);
    MoveCursor(fieldColumn, entryFieldRow);
    SetColours(15, 1);
    const Text old = Description(shared.entries[n]);
    Text edit = TrimTrailing(old);
    Write(edit);
    MoveCursor(fieldColumn, entryFieldRow);
    Write(SpaceRun(48));
    MoveCursor(fieldColumn, entryFieldRow);
    NormalCursor();
    InputField(edit, menuTextLength, fieldWidth, shared.inputCancelled);
    edit = TrimSpaces(edit);
    HideCursor();

    // A cancelled field gives the old text back, so it changes nothing either.
    if (edit.IsEmpty() || edit == TrimSpaces(old))
        return;
    if (!save) {
        SetDescription(shared.entries[n], PadRightTo(edit, menuTextLength));
        return;
    }
    // The description as this save found it: it is saved only over that.
    Text read = TrimSpaces(old);
    // Given up: the loaded menu stays what the disk holds, so no later save
    // writes the description that was not saved.
    while (OpenMenuChange()) {
        if (ReadMenusAgainIfChanged() == MenuReading::menuGone) {
            RefuseMenuChange(menuGoneMessage);
            return;
        }
        const int found = FindEntryAgain(mark);
        if (found == 0) {
            RefuseMenuChange(entryGoneMessage);
            return;
        }
        const Text now = TrimSpaces(Description(shared.entries[found]));
        if (now == edit) {
            CloseMenuChange();
            return;
        }
        if (!(now == read)) {
            // Renamed by another shell: the user sees theirs and decides.
            editing.panelEntry = static_cast<std::int16_t>(found);
            mark = MarkOfEntryAndProcess(found);
            read = now;
            DrawEditLegend();
            ShowCurrentEntry();
            if (SaveOverTheirs(now))
                continue;
            DrawEditLegend();
            ShowCurrentEntry();
            return;
        }
        SetDescription(shared.entries[found], PadRightTo(edit, menuTextLength));
        SortAndSaveMenu();
        CloseMenuChange();
        return;
    }
}

void SortAndSaveMenu()
{
    while (!SortPass()) {
    }
    OpenFileChange();
    SaveMenu(CurrentMenuName());
    EndFileChange();
    DrawEditLegend();
    ShowCurrentEntry();
}

bool SortPass()
{
    bool sorted = true;
    for (int k = 1; k <= shared.entryCount - 1; ++k)
        if (OrderNeighbours(k))
            sorted = false;
    for (int k = shared.entryCount - 1; k >= 1; --k)
        if (OrderNeighbours(k))
            sorted = false;
    return sorted;
}
