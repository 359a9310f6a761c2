#include "editing/adding.h"

#include <cstdint>

#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "editing/compaction.h"
#include "editing/editing_panel.h"
#include "editing/editing_state.h"
#include "editing/menu_change.h"
#include "editing/title_editing.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_editor.h"
#include "process/process_store.h"
#include "screens/command_tokens.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

// Creates name.MNU holding the title record of the new menu; the DOS error of
// the create when there is none.
int CreateMenuFile(const Text& name)
{
    RecordFile file;
    AssignFile(file, name + ".MNU", menuRecordBytes);
    if (const int error = TryRewriteFile(file))
        return error;
    MenuTitleRecord titleRecord;
    SetMenuText(titleRecord.title, shared.menuTitle);
    WriteRecord(file, &titleRecord);
    CloseFile(file);
    return 0;
}

// Whether a create failed for the name itself: DOS takes no such name, or the
// name stands for something that is no file the shell can make (a device, a
// directory), which a look at it for reading shows too. A directory that takes
// no file, a full disk or a failing one fail the same create for any name.
bool NameIsRefused(const Text& name, int createError)
{
    if (createError == dosPathNotFound)
        return true;
    if (createError != dosAccessDenied)
        return false;
    RecordFile file;
    AssignFile(file, name + ".MNU", menuRecordBytes);
    const int opened = TryResetFile(file, accessRead);
    if (opened == 0)
        CloseFile(file);
    return opened == 0 || opened == dosAccessDenied;
}

// Whether the file name.MNU is on the disk now, whatever this shell's
// catalogue says: another shell may have made it meanwhile. A name that is no
// file (a device, a name DOS takes for none) is left to the create to refuse;
// any other failure of the look is an I/O error like every other.
bool MenuFileExists(const Text& name)
{
    RecordFile file;
    AssignFile(file, name + ".MNU", menuRecordBytes);
    const int opened = TryResetFile(file, accessRead);
    if (opened == dosFileNotFound || opened == dosPathNotFound || opened == dosAccessDenied)
        return false;
    if (opened != 0)
        HaltWithRuntimeError(opened, Text("Reset ") + name + ".MNU");
    CloseFile(file);
    return true;
}

// The default process at the end of the store; its offset.
std::int32_t AppendDefaultProcess()
{
    ByteFile store;
    const std::int32_t offset = OpenStoreToAppend(store);
    WriteStoreLine(store, Text(defaultProcessLine));
    WriteStoreLine(store, Text::Of(processEndByte));
    CloseFile(store);
    return offset;
}

}   // namespace

void AddMenu()
{
    Text name = AskMenuName(" New Menu's Name:                     ").Slice(1, maxMenuNameLength);
    for (int p = 1; p <= shared.menuCount; ++p)
        if (shared.menuNames[p] == name)
            name = Text();
    if (name.IsEmpty()) {
        Beep();
    } else if (OpenMenuChange()) {
        // The name is free in this shell's catalogue; whether it is free on the
        // disk is only sure while the lock is held.
        if (MenuFileExists(name)) {
            const Text current = CurrentMenuName();
            RefuseMenuChange(nameTakenMessage);
            SelectMenuByName(current);
        } else {
            shared.menuCount += 1;
            shared.menuTitle = Text("New Menu; No Title; ") + name;
            shared.entryCount = 0;
            const int error = CreateMenuFile(name);
            if (error == 0) {
                SelectMenuByName(name);
                CloseMenuChange();
            } else {
                if (!NameIsRefused(name, error))
                    HaltWithRuntimeError(error, Text("Rewrite ") + name + ".MNU");
                DropFileChange();
                ShowRefusal("           Invalid Menu Name          ");
                SelectMenuByName(name);
            }
        }
    }
    DrawEditLegend();
    ShowCurrentEntry();
}

void AddDescription()
{
    const Text menuName = CurrentMenuName();
    // The entry is asked for in memory: its default process, the menu and the
    // compacted store are written in one change at the end, so an entry is
    // added whole, with its process, or not at all, and no lock is held while
    // its description and process are typed.
    shared.entryCount += 1;
    editing.panelEntry = static_cast<std::int16_t>(shared.entryCount);
    SetDescription(shared.entries[shared.entryCount], Text());
    SetProcessOffset(shared.entries[shared.entryCount], 0);
    EditDescription(false);
    const MenuEntry added = shared.entries[shared.entryCount];
    const bool described = !Description(added).IsEmpty();
    bool saved = false;
    if (described) {
        processEditor.storedIsDefault = true;
        EditProcessSteps(editing.panelEntry);
        processEditor.storedIsDefault = false;
        saved = !(shared.commandToken == noSaveToken);
    }
    // Back to the menu as it was read, which the change starts from.
    shared.entryCount -= 1;

    if (OpenMenuChange()) {
        const MenuReading reading = ReadMenusAgainIfChanged();
        if (reading == MenuReading::menuGone) {
            RefuseMenuChange(menuGoneMessage);
        } else if (described && shared.entryCount >= maxEntries) {
            RefuseMenuChange(menuFullMessage);
        } else {
            const std::int32_t offset = AppendDefaultProcess();
            if (described) {
                shared.entryCount += 1;
                editing.panelEntry = static_cast<std::int16_t>(shared.entryCount);
                shared.entries[shared.entryCount] = added;
                SetProcessOffset(shared.entries[shared.entryCount], offset);
                if (saved)
                    SaveProcess(editing.panelEntry, processEditor.steps, processEditor.stepCount, processEditor.reload);
                SortAndSaveMenu();
                if (saved)
                    CompactProcessStore();
            }
            SelectMenuByName(menuName);
            CloseMenuChange();
        }
    } else {
        SelectMenuByName(menuName);
    }
    DrawEditLegend();
    ShowCurrentEntry();
    shared.commandToken = Text();
}
