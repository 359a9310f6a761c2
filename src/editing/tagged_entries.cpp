#include "editing/tagged_entries.h"

#include <vector>

#include "editing/compaction.h"
#include "editing/editing_panel.h"
#include "editing/title_editing.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "platform/change_overlay.h"
#include "platform/machine.h"
#include "platform/runtime.h"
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

// Whole records after the title record; a menu that cannot be opened ends the
// program as loading it would.
int EntriesOnDisk(const Text& name)
{
    RecordFile file;
    OpenMenuOrExit(file, name, accessRead);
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
    OpenMenuOrExit(file, name, accessReadWrite);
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
        return shared.entryCount - TaggedCount();
    return EntriesOnDisk(target);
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

}  // namespace

void DeleteTaggedEntries(bool compact)
{
    OpenFileChange();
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
    EndFileChange();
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
        } else if (shared.entryCount + TargetEntriesAfterSourceSide(p, target) > maxEntries) {
            // The loaded menu holds the source's entries and the target's during
            // the merge; more than it can hold would drop some of them.
            message = "  Too Many Discriptions For One Menu  ";
        } else {
            // Source and target reach the disk together or not at all.
            OpenFileChange();
            const bool ontoItself = p == shared.catalogueRow + shared.catalogueTop;
            if (ontoItself && TaggedCount() == shared.entryCount) {
                // Every entry onto its own menu: the source side would erase the
                // very file the merge reads. They are all loaded already, and
                // all of them go back.
                for (bool& tag : shared.tagged)
                    tag = false;
            } else {
                DeleteTaggedEntries(false);
                AppendTargetMenu(target);
            }
            while (!SortPass()) {
            }
            shared.catalogueRow = p;
            shared.catalogueTop = 0;
            DeleteTaggedEntries(true);
            SelectMenuByName(target);
            EndFileChange();
        }
    }
    if (!message.IsEmpty())
        ShowRefusal(message);
    DrawEditLegend();
    ShowCurrentEntry();
}
