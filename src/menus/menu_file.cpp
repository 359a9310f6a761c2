#include "menus/menu_file.h"

#include <cstring>
#include <string>

#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "input/input_field.h"
#include "machine/machine.h"
#include "menus/disk_view.h"
#include "state/shared_state.h"

Text TextOf(const MenuText& text)
{
    // The length byte may come straight from a file, so it is limited to menuTextLength before it
    // bounds the loop.
    const int length = text.length > menuTextLength ? menuTextLength : text.length;
    Text result;
    for (int i = 0; i < length; ++i)
        result.Append(text.chars[i]);
    return result;
}

void SetMenuText(MenuText& field, const Text& text)
{
    const int length = text.Length() > menuTextLength ? menuTextLength : text.Length();
    // Text counts from 1, chars from 0. Bytes behind the new length keep their old values.
    for (int i = 1; i <= length; ++i)
        field.chars[i - 1] = static_cast<char>(text.At(i));
    field.length = static_cast<std::uint8_t>(length);
}

Text Description(const MenuEntry& entry)
{
    return TextOf(entry.description);
}

void SetDescription(MenuEntry& entry, const Text& description)
{
    SetMenuText(entry.description, description);
}

std::int32_t ProcessOffset(const MenuEntry& entry)
{
    // Lowest byte first: 34h, 12h, 0, 0 gives 1234h. Each byte is widened to unsigned before its
    // shift, so a set top bit in the last one does not overflow a signed int.
    const std::uint32_t value = static_cast<std::uint32_t>(entry.processOffset[0]) |
                                static_cast<std::uint32_t>(entry.processOffset[1]) << 8 |
                                static_cast<std::uint32_t>(entry.processOffset[2]) << 16 |
                                static_cast<std::uint32_t>(entry.processOffset[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void SetProcessOffset(MenuEntry& entry, std::int32_t offset)
{
    const std::uint32_t value = static_cast<std::uint32_t>(offset);
    // The same byte order as ProcessOffset reads, and negative values survive: -1 is stored as
    // four FFh bytes and comes back as -1.
    for (int i = 0; i < 4; ++i)
        entry.processOffset[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void OpenMenuOrExit(RecordFile& file, const Text& name, int accessMode)
{
    AssignFile(file, MenuFileName(name), menuRecordBytes);
    if (const int error = TryResetFile(file, accessMode)) {
        // Inside a change the menu is this shell's own staged copy, or one read
        // under the lock; and a failing disk is no menu that went away. Either
        // stops the program as every other failure does, saying where.
        if (FileChangeIsOpen() || !(error == dosFileNotFound || error == dosPathNotFound || error == dosAccessDenied))
            HaltWithRuntimeError(error, Text("Reset ") + file.name);
        // The menu went away or may not be opened: leave a clean screen, no message.
        NormalCursor();
        SetForeground(7);
        SetBackground(0);
        ClearWindow();
        ProgramExit(1);
    }
}

void LoadMenu(const Text& name)
{
    shared.entryCount = 0;
    // Taken before the reading: a change that lands during it then shows as one.
    if (shared.menuCount <= 0) {
        RememberDiskView(Text());
        return;
    }
    RememberDiskView(name);

    // A trailing part shorter than a record is not an entry; records past the
    // 200th stay in the file for the next program that can hold them.
    std::string bytes;
    if (TakeMenuBytesJustRead(name, bytes) && bytes.size() >= static_cast<std::size_t>(menuRecordBytes)) {
        // The view has just read the file whole: these are the bytes it remembers.
        MenuTitleRecord titleRecord;
        std::memcpy(&titleRecord, bytes.data(), menuRecordBytes);
        shared.menuTitle = TextOf(titleRecord.title);
        const auto records = static_cast<std::int32_t>(bytes.size() / menuRecordBytes);
        while (shared.entryCount + 1 < records && shared.entryCount < maxEntries) {
            ++shared.entryCount;
            std::memcpy(&shared.entries[shared.entryCount],
                        bytes.data() + static_cast<std::size_t>(shared.entryCount) * menuRecordBytes, menuRecordBytes);
        }
    } else {
        RecordFile file;
        OpenMenuOrExit(file, name, accessRead);

        MenuTitleRecord titleRecord;
        ReadRecord(file, &titleRecord);
        shared.menuTitle = TextOf(titleRecord.title);

        const std::int32_t records = RecordCount(file);
        while (shared.entryCount + 1 < records && shared.entryCount < maxEntries) {
            MenuEntry entry;
            ReadRecord(file, &entry);
            ++shared.entryCount;
            shared.entries[shared.entryCount] = entry;
        }
        CloseFile(file);
    }

    shared.entryTop = 0;
    shared.entryRow = 1;
    for (bool& tag : shared.tagged)
        tag = false;
}

// Saving does not renew the disk view. After a save that changes the remembered menu's bytes,
// DiskViewIsCurrent reports the reading as old until RememberOwnChange or a new load.
void SaveMenu(const Text& name)
{
    RecordFile file;
    AssignFile(file, MenuFileName(name), menuRecordBytes);
    if (TryResetFile(file, accessReadWrite) != 0)
        RewriteFile(file);

    MenuTitleRecord titleRecord;
    SetMenuText(titleRecord.title, shared.menuTitle);
    WriteRecord(file, &titleRecord);
    for (int i = 1; i <= shared.entryCount && i <= maxEntries; ++i)
        WriteRecord(file, &shared.entries[i]);
    CloseFile(file);
}
