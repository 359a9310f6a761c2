#include "textform/menu_export.h"

#include <cstdint>

#include "dos/dos.h"
#include "dos/runtime.h"
#include "machine/cp437.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "state/shared_state.h"

namespace
{

void AppendMenu(std::string& text, const Text& name, ByteFile& store, bool storeOpen)
{
    RecordFile menu;
    AssignFile(menu, MenuFileName(name), menuRecordBytes);
    // Read only: a read-only menu is listed, and its text is as much the menu's.
    ResetFile(menu, accessRead);
    const std::int32_t records = RecordCount(menu);
    MenuTitleRecord title;
    ReadRecord(menu, &title);

    text += "[[menu]]\nname = ";
    AppendQuotedCp437(text, name.View());
    text += "\ntitle = ";
    AppendQuotedCp437(text, TextOf(title.title).View());
    text += '\n';

    // Without a store every entry has an empty process that brings the shell back.
    ProcessLines lines;
    for (std::int32_t record = 1; record < records; ++record) {
        MenuEntry entry;
        ReadRecord(menu, &entry);
        if (storeOpen)
            WalkOpenProcess(store, ProcessOffset(entry), lines, StoreEnd::endsWalk);
        text += "\n[[menu.entry]]\ndescription = ";
        AppendQuotedCp437(text, Description(entry).View());
        text += "\nrun = [";
        for (int i = 1; i <= lines.lineCount; ++i) {
            if (i > 1)
                text += ", ";
            AppendQuotedCp437(text, lines.lines[i].View());
        }
        text += "]\nreload = ";
        text += lines.reload ? "true\n" : "false\n";
    }
    CloseFile(menu);
}

}   // namespace

void AppendQuotedCp437(std::string& text, std::string_view bytes)
{
    text += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            text += c;
        } else if (byte == 0) {
            text += "\\u0000";
        } else {
            char utf8[3];
            text.append(utf8, static_cast<std::size_t>(Cp437ToUtf8(byte, utf8)));
        }
    }
    text += '"';
}

bool AppendMenusText(std::string& text)
{
    ScanMenuCatalogue();
    ByteFile store;
    AssignFile(store, Text(processStoreName));
    const int opened = TryResetFile(store, accessRead);
    if (opened != 0 && opened != dosFileNotFound)
        HaltWithRuntimeError(opened, "Reset QBK72.DAT");
    for (int i = 1; i <= shared.menuCount; ++i) {
        if (i > 1)
            text += '\n';
        AppendMenu(text, shared.menuNames[i], store, opened == 0);
    }
    if (opened == 0)
        CloseFile(store);
    return shared.catalogueHoldsAll;
}
