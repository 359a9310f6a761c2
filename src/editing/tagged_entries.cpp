#include "editing/tagged_entries.h"

#include <vector>

#include "dos/change_overlay.h"
#include "dos/runtime.h"
#include "editing/compaction.h"
#include "editing/editing_panel.h"
#include "editing/menu_change.h"
#include "editing/title_editing.h"
#include "machine/machine.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"

namespace
{

int TaggedCount()
{
    int n = 0;
    for (int i = 1; i <= shared.entryCount; ++i)
        if (shared.tagged[i])
            ++n;
    return n;
}

// Whole records after the title record; 0 for a menu that cannot be opened
// (another shell may have removed it: the move then finds it gone under the
// lock and says so).
int EntriesOnDisk(const Text& name)
{
    RecordFile file;
    AssignFile(file, name + ".MNU", menuRecordBytes);
    if (TryResetFile(file, accessRead) != 0)
        return 0;
    const std::int32_t records = RecordCount(file);
    CloseFile(file);
    return records > 0 ? records - 1 : 0;
}

// Puts the target menu's entries behind the loaded ones, tagged, then inverts
// every flag: what goes into the target is what ends up untagged.
void AppendTargetMenu(const Text& name)
{
    if (shared.menuCount == 0)
        return;
    RecordFile file;
    OpenMenuOrExit(file, name, accessRead);
    MenuTitleRecord titleRecord;
    ReadRecord(file, &titleRecord);
    shared.menuTitle = TextOf(titleRecord.title);
    while (!IsAtEnd(file) && shared.entryCount < maxEntries) {
        MenuEntry entry;
        ReadRecord(file, &entry);
        shared.entryCount += 1;
        shared.entries[shared.entryCount] = entry;
        shared.tagged[shared.entryCount] = true;
    }
    CloseFile(file);
    shared.entryTop = 0;
    shared.entryRow = 1;
    for (int i = 1; i <= maxEntries; ++i)
        shared.tagged[i] = !shared.tagged[i];
}

// How many entries the merge will read from the target: onto the current menu
// itself that is what the source side leaves of it.
int TargetEntriesAfterSourceSide(int p, const Text& target)
{
    if (p == shared.catalogueRow + shared.catalogueTop)
        return EntriesOnDisk(target) - TaggedCount();
    return EntriesOnDisk(target);
}

// After the source side was written, the untagged entries of the loaded menu
// stay in the source; only the tagged ones go on into the merge, which then
// has room for a target of up to 200 less those.
void KeepOnlyTaggedEntries()
{
    int kept = 0;
    for (int i = 1; i <= shared.entryCount; ++i)
        if (shared.tagged[i]) {
            kept += 1;
            shared.entries[kept] = shared.entries[i];
        }
    for (int i = 1; i <= maxEntries; ++i)
        shared.tagged[i] = i <= kept;
    shared.entryCount = kept;
}

// The records a menu file holds past the loaded menu (a file of more than 200
// entries, made outside the shell). They are the user's entries too, so the
// rewrite puts them back behind the loaded ones instead of dropping them.
std::vector<MenuEntry> UnloadedEntries(const Text& name)
{
    std::vector<MenuEntry> unloaded;
    RecordFile file;
    AssignFile(file, name + ".MNU", menuRecordBytes);
    if (TryResetFile(file, accessRead) != 0)
        return unloaded;
    if (RecordCount(file) > shared.entryCount + 1) {
        SeekRecord(file, shared.entryCount + 1);
        while (!IsAtEnd(file)) {
            MenuEntry entry;
            ReadRecord(file, &entry);
            unloaded.push_back(entry);
        }
    }
    CloseFile(file);
    return unloaded;
}

// The current menu's file without its tagged entries; the loaded menu stays
// as it was. With compact, the store is compacted and the menu read back.
void WriteWithoutTagged(bool compact)
{
    const int n = TaggedCount();
    const Text name = CurrentMenuName();
    const std::vector<MenuEntry> unloaded = UnloadedEntries(name);
    RecordFile file;
    AssignFile(file, name + ".MNU", menuRecordBytes);
    EraseFile(file);
    if (n == shared.entryCount && unloaded.empty()) {
        shared.menuTitle = Text("No Name");
        shared.menuCount -= 1;
    } else {
        RewriteFile(file);
        MenuTitleRecord titleRecord;
        SetMenuText(titleRecord.title, shared.menuTitle);
        WriteRecord(file, &titleRecord);
        for (int i = 1; i <= shared.entryCount; ++i)
            if (!shared.tagged[i])
                WriteRecord(file, &shared.entries[i]);
        for (const MenuEntry& entry : unloaded)
            WriteRecord(file, &entry);
        CloseFile(file);
    }
    if (compact) {
        CompactProcessStore();
        SelectMenuByName(name);
        DrawEditLegend();
    }
}

// Under the lock: the tags still name what the user tagged. A delete or a
// move goes ahead only when every tagged entry is still there.
bool TagsStillMeanTheSame()
{
    const MenuReading reading = ReadMenusAgainIfChanged();
    const bool allThere = TaggedEntriesAllThere();
    // The change uses the tags up, or the refusal shows the menu without them.
    ForgetLostTags();
    if (reading == MenuReading::menuGone) {
        RefuseMenuChange(menuGoneMessage);
        return false;
    }
    if (!allThere) {
        for (bool& tag : shared.tagged)
            tag = false;
        RefuseMenuChange(taggedGoneMessage);
        return false;
    }
    return true;
}

// The catalogue position of name on the disk now; 0 when it is not there.
int CataloguePositionNow(const Text& name)
{
    const Text current = CurrentMenuName();
    ScanMenuCatalogue();
    HighlightCatalogueName(current);
    for (int i = 1; i <= shared.menuCount; ++i)
        if (shared.menuNames[i] == name)
            return i;
    return 0;
}

}   // namespace

void DeleteTaggedEntries(bool compact)
{
    if (!OpenMenuChange())
        return;
    if (!TagsStillMeanTheSame())
        return;
    WriteWithoutTagged(compact);
    CloseMenuChange();
}

void MoveTaggedEntries()
{
    Text message;
    if (TaggedCount() == 0)
        message = "      No Discriptions Are Tagged      ";
    if (message.IsEmpty()) {
        const Text target = AskMenuName(" Move To Menu's Named:                ");
        int p = 0;
        for (int i = 1; i <= shared.menuCount && p == 0; ++i)
            if (shared.menuNames[i] == target)
                p = i;
        if (p == 0) {
            message = "          Menu Was Not Found          ";
        } else if (TaggedCount() + TargetEntriesAfterSourceSide(p, target) > maxEntries) {
            // The target would hold more than a menu can. Onto the current
            // menu itself that is never so, unless its file holds more than
            // the shell ever writes.
            message = "  Too Many Discriptions For One Menu  ";
        } else if (OpenMenuChange() && TagsStillMeanTheSame()) {
            // Source and target reach the disk together or not at all, onto the
            // target as the disk holds it now.
            p = CataloguePositionNow(target);
            if (p == 0) {
                RefuseMenuChange("          Menu Was Not Found          ");
            } else if (TaggedCount() + TargetEntriesAfterSourceSide(p, target) > maxEntries) {
                RefuseMenuChange("  Too Many Discriptions For One Menu  ");
            } else {
                const bool ontoItself = p == shared.catalogueRow + shared.catalogueTop;
                if (ontoItself && TaggedCount() == shared.entryCount) {
                    // Every entry onto its own menu: the source side would erase the
                    // very file the merge reads. They are all loaded already, and
                    // all of them go back.
                    for (bool& tag : shared.tagged)
                        tag = false;
                } else {
                    WriteWithoutTagged(false);
                    KeepOnlyTaggedEntries();
                    AppendTargetMenu(target);
                }
                while (!SortPass()) {
                }
                shared.catalogueRow = p;
                shared.catalogueTop = 0;
                WriteWithoutTagged(true);
                SelectMenuByName(target);
                CloseMenuChange();
            }
        }
    }
    if (!message.IsEmpty())
        ShowRefusal(message);
    DrawEditLegend();
    ShowCurrentEntry();
}
