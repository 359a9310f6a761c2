#include "textform/menu_import.h"

#include <cstdint>
#include <map>
#include <set>

#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "editing/compaction.h"
#include "hosts/host_programs.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/disk_view.h"
#include "menus/menu_file.h"
#include "process/process_store.h"
#include "state/shared_state.h"
#include "textform/menu_export.h"

namespace
{

// A line as the store holds it, the way WriteStoreLine writes it.
void AppendLine(std::string& store, const Text& line)
{
    store.append(line.chars, static_cast<std::size_t>(line.Length()));
    store += lineEndByte;
}

// The directory's menus against the text's: which of the text's are written
// and which of the directory's go.
struct ImportPlan
{
    ImportCount count;
    std::vector<bool> writes;           // per menu of the text
    std::vector<std::string> removes;   // names of the directory's menus
};

bool PlanImport(const std::vector<ImportedMenu>& menus, std::string_view fileName, bool replace, ImportPlan& plan,
                std::vector<std::string>& faults, std::vector<std::string>& damages)
{
    // Read as the export reads them; what a damaged menu file holds is not
    // what it should, so a named one is written again whatever it compares to.
    std::vector<ImportedMenu> disk;
    ReadDiskMenus(disk, damages);
    std::map<std::string, const ImportedMenu*> onDisk;
    for (const ImportedMenu& menu : disk)
        onDisk[menu.name] = &menu;
    std::set<std::string> listed;
    for (int i = 1; i <= shared.menuCount; ++i)
        listed.insert(std::string(shared.menuNames[i].View()));
    std::set<std::string> named;
    ImportCount& count = plan.count;
    count = ImportCount{};
    plan.writes.assign(menus.size(), true);
    plan.removes.clear();
    for (std::size_t m = 0; m < menus.size(); ++m) {
        const ImportedMenu& menu = menus[m];
        named.insert(menu.name);
        ++count.named;
        if (listed.count(menu.name) == 0) {
            ++count.created;
            continue;
        }
        const auto found = onDisk.find(menu.name);
        if (found != onDisk.end() && !found->second->damaged && SameMenu(*found->second, menu)) {
            plan.writes[m] = false;
            ++count.kept;
        } else {
            ++count.changed;
        }
    }
    for (const std::string& name : listed) {
        if (named.count(name) != 0)
            continue;
        if (replace) {
            plan.removes.push_back(name);
            ++count.removed;
        } else {
            ++count.kept;
        }
    }
    int menuTotal = (shared.catalogueHoldsAll ? shared.menuCount : maxMenus) - count.removed;
    bool fits = true;
    for (const ImportedMenu& menu : menus) {
        if (listed.count(menu.name) != 0 || ++menuTotal <= maxMenus)
            continue;
        fits = false;
        faults.push_back(FaultLine(fileName, static_cast<std::uint32_t>(menu.line),
                                   static_cast<std::uint32_t>(menu.column),
                                   "no room for the menu " + menu.name + ": the directory would hold more than " +
                                       std::to_string(maxMenus) + " menus"));
    }
    return fits;
}

}   // namespace

std::string DescribeImport(const ImportCount& count)
{
    std::string line = std::to_string(count.named) + (count.named == 1 ? " menu: " : " menus: ") +
                       std::to_string(count.created) + " new, " + std::to_string(count.changed) + " changed, " +
                       std::to_string(count.kept) + " left as " + (count.kept == 1 ? "it is" : "they are");
    if (count.removed > 0)
        line += ", " + std::to_string(count.removed) + " removed";
    return line;
}

bool CountImport(const std::vector<ImportedMenu>& menus, std::string_view fileName, bool replace, ImportCount& count,
                 std::vector<std::string>& faults, std::vector<std::string>& damages)
{
    ForgetDiskView();
    ScanMenuCatalogue();
    ImportPlan plan;
    const bool fits = PlanImport(menus, fileName, replace, plan, faults, damages);
    count = plan.count;
    return fits;
}

bool WriteImportedMenus(const std::vector<ImportedMenu>& menus, std::string_view fileName,
                        std::vector<std::string>& faults)
{
    ImportCount count;
    return WriteImportedMenus(menus, fileName, false, count, faults);
}

// Most changes of another shell are over in a few milliseconds.
constexpr int importLockMomentMs = 400;

bool WriteImportedMenus(const std::vector<ImportedMenu>& menus, std::string_view fileName, bool replace,
                        ImportCount& count, std::vector<std::string>& faults)
{
    // The import reads what it needs under the lock, so no earlier reading of
    // the directory can be out of date for it.
    ForgetDiskView();
    // A wait of more than a moment is told, so a stopped shell elsewhere does
    // not look like a hang; Ctrl+C ends the wait before anything is written.
    if (!TryOpenFileChange(importLockMomentMs)) {
        WriteHostBytes(2, "qbk: waiting for another shell to finish saving a change (Ctrl+C stops)\n");
        OpenFileChange();
    }
    ScanMenuCatalogue();
    ImportPlan plan;
    std::vector<std::string> damages;
    const bool fits = PlanImport(menus, fileName, replace, plan, faults, damages);
    count = plan.count;
    if (!fits || count.ChangesNothing()) {
        DropFileChange();
        return fits;
    }
    for (const std::string& name : plan.removes) {
        RecordFile file;
        AssignFile(file, MenuFileName(Text(name)), menuRecordBytes);
        EraseFile(file);
    }

    // The processes go behind what the store holds; the compaction then drops
    // the ones the replaced menus left behind.
    ByteFile store;
    AssignFile(store, Text(processStoreName));
    const int opened = TryResetFile(store);
    if (opened == dosFileNotFound)
        RewriteFile(store);
    else if (opened != 0)
        HaltWithRuntimeError(opened, "Reset QBK72.DAT");
    // Each file is written whole from one buffer: through the DOS layer a
    // write of each record and each line costs more than the rest together.
    std::int32_t position = ByteCount(store);
    SeekByte(store, position);
    std::string processes;
    std::string records;
    for (std::size_t m = 0; m < menus.size(); ++m) {
        if (!plan.writes[m])
            continue;
        const ImportedMenu& menu = menus[m];
        records.clear();
        MenuTitleRecord title;
        SetMenuText(title.title, Text(menu.title));
        records.append(reinterpret_cast<const char*>(&title), menuRecordBytes);
        for (const ImportedEntry& imported : menu.entries) {
            MenuEntry entry;
            SetDescription(entry, Text(imported.description));
            SetProcessOffset(entry, position + static_cast<std::int32_t>(processes.size()));
            for (const std::string& line : imported.run)
                AppendLine(processes, Text(line));
            if (!imported.reload)
                AppendLine(processes, Text::Of(noReloadByte));
            AppendLine(processes, Text::Of(processEndByte));
            records.append(reinterpret_cast<const char*>(&entry), menuRecordBytes);
        }
        ByteFile file;
        AssignFile(file, MenuFileName(Text(menu.name)));
        RewriteFile(file);
        WriteBytes(file, records.data(), static_cast<int>(records.size()));
        CloseFile(file);
    }
    if (!processes.empty())
        WriteBytes(store, processes.data(), static_cast<int>(processes.size()));
    CloseFile(store);
    CompactProcessStore();
    EndFileChange();
    return true;
}
