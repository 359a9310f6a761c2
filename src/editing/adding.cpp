#include "editing/adding.h"

#include <cstdint>

#include "editing/compaction.h"
#include "editing/editing_panel.h"
#include "editing/title_editing.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "platform/change_overlay.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "process/process_editor.h"
#include "process/process_store.h"
#include "screens/command_tokens.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

// Creates name.MNU holding the title record of the new menu; false when the
// DOS layer refuses the name or the directory will not take the file.
bool CreateMenuFile(const Text& name)
{
    RecordFile file;
    AssignFile(file, name + ".MNU", menuRecordBytes);
    if (TryRewriteFile(file) != 0)
        return false;
    MenuTitleRecord titleRecord;
    SetMenuText(titleRecord.title, shared.menuTitle);
    WriteRecord(file, &titleRecord);
    CloseFile(file);
    return true;
}

}  // namespace

void AddMenu()
{
    Text name = AskMenuName(" New Menu's Name:                     ").Slice(1, maxMenuNameLength);
    for (int p = 1; p <= shared.menuCount; ++p)
        if (shared.menuNames[p] == name)
            name = Text();
    if (name.IsEmpty()) {
        Beep();
    } else {
        shared.menuCount += 1;
        shared.menuTitle = Text("New Menu; No Title; ") + name;
        shared.entryCount = 0;
        OpenFileChange();
        const bool created = CreateMenuFile(name);
        EndFileChange();
        if (!created)
            ShowRefusal("           Invalid Menu Name          ");
        SelectMenuByName(name);
    }
    DrawEditLegend();
    ShowCurrentEntry();
}

void AddDescription()
{
    const Text menuName = CurrentMenuName();
    // The default process, the menu and the compacted store are one change:
    // an entry is added whole, with its process, or not at all.
    OpenFileChange();
    ByteFile store;
    AssignFile(store, Text(processStoreName));
    std::int32_t offset = 0;
    const int opened = TryResetFile(store, accessReadWrite);
    if (opened == 0) {
        offset = ByteCount(store);
        SeekByte(store, offset);
    } else if (opened == dosFileNotFound) {
        RewriteFile(store);
    } else {
        // A store that is there but cannot be opened is not a missing one:
        // making it anew would throw away every process in it.
        HaltWithRuntimeError(opened, "Reset QBK72.DAT");
    }
    WriteStoreLine(store, Text("CD\\"));
    WriteStoreLine(store, Text::Of(processEndByte));
    CloseFile(store);

    shared.entryCount += 1;
    editing.panelEntry = static_cast<std::int16_t>(shared.entryCount);
    SetDescription(shared.entries[shared.entryCount], Text());
    SetProcessOffset(shared.entries[shared.entryCount], offset);
    EditDescription(false);
    if (!Description(shared.entries[shared.entryCount]).IsEmpty()) {
        EditProcess(editing.panelEntry);
        SortAndSaveMenu();
        if (!(shared.commandToken == noSaveToken))
            CompactProcessStore();
    }
    SelectMenuByName(menuName);
    EndFileChange();
    DrawEditLegend();
    ShowCurrentEntry();
    shared.commandToken = Text();
}
