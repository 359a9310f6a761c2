#include "textform/text_form.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/drives.h"
#include "dos/menu_access.h"
#include "dos/runtime.h"
#include "hosts/host_files.h"
#include "hosts/host_programs.h"
#include "process/process_store.h"
#include "shell/all_state.h"
#include "state/records.h"
#include "textform/menu_export.h"
#include "textform/menu_import.h"
#include "textform/menu_text.h"

namespace
{

void Report(const std::string& line)
{
    WriteHostBytes(2, "qbk: " + line + "\n");
}

// The reader's and the writer's faults, each a line of standard error.
void TellFaults(const std::vector<std::string>& faults)
{
    for (const std::string& fault : faults)
        WriteHostBytes(2, fault + "\n");
}

// The most bytes the text of the fullest directory can take in the form the
// export writes, each character at its longest (the escape of byte 00): a text
// beyond it cannot be one the menus could hold, and is refused before it is
// all read.
constexpr std::uint64_t largestText()
{
    constexpr std::uint64_t character = 6;
    constexpr std::uint64_t text = menuTextLength * character + 2;
    constexpr std::uint64_t runLine = maxRunLineLength * character + 4;
    constexpr std::uint64_t entry = 64 + text + maxProcessLines * runLine;
    constexpr std::uint64_t menu = 64 + 8 * character + text + maxEntries * entry;
    return maxMenus * menu;
}

// The machine without a screen, on the drives the shell would see. False, with
// the refusal written, for a drive mapping the shell would refuse.
bool StartMenuMachine()
{
    std::string badEntry;
    if (FindBadDriveMappingEntry(badEntry)) {
        WriteHostBytes(2, DriveMappingRefusal("qbk", badEntry));
        return false;
    }
    ResetAllState();
    // The compaction draws its progress box into the text page, which nobody
    // sees here; started, the console layer also keeps it off standard output.
    StartConsoleLayer();
    LoadDriveMapping();
    // A change that a crash cut short is finished or undone before any menu is
    // read; one recovery could not trust is kept aside, and the user hears of
    // it as the shell tells it on screen.
    Text setAside;
    if (const int code = RecoverFileChanges(setAside); code != dosOk && !LeftoverStuckHere())
        HaltAtFailedStep(code);
    if (LeftoverStuckHere())
        Report("an unfinished change is in the way and could not be set aside, the menus are used as they are");
    else if (!setAside.IsEmpty())
        Report("an unfinished change was set aside, the menus are used as they are; it is kept in " +
               std::string(setAside.View()));
    return true;
}

// The text of hostFile read and checked: menus filled, or the exit code of
// the refusal (its faults written) in code.
bool ReadTextFile(const char* hostFile, std::vector<ImportedMenu>& menus, int& code)
{
    std::string text;
    // A TOML text never holds a byte 00: the reading ends at one (/dev/zero
    // ends at once), and the parser refuses the text where it stands.
    if (const int error = ReadHostFileUpTo(hostFile, largestText(), text, true); error != 0) {
        if (error == EFBIG)
            Report(std::string(hostFile) + " is larger than the text of the most the menus can hold (" +
                   std::to_string(largestText()) + " bytes): not read");
        else
            Report(std::string("cannot read ") + hostFile + ": " + HostErrorText(error));
        code = refusedTextExitCode;
        return false;
    }
    std::vector<std::string> faults;
    const bool good = ReadMenusText(text, hostFile, menus, faults);
    TellFaults(faults);
    code = good ? 0 : refusedTextExitCode;
    return good;
}

// What the change's opening or closing set aside or would not do.
bool ReportChangeOutcome()
{
    if (const Text setAside = TakeSetAside(); !setAside.IsEmpty())
        Report("an unfinished change was set aside, the menus are used as they are; it is kept in " +
               std::string(setAside.View()));
    if (const Text link = TakeRefusedLink(); !link.IsEmpty()) {
        Report(std::string(link.View()) + " is a link: nothing was changed");
        return false;
    }
    return true;
}

// An import into menus this user cannot change ends before anything is
// written, with one line that says why; 0 when they can be changed.
int RefuseUnchangeableMenus()
{
    switch (MenusChangeRefusal()) {
    case MenuChangeRefusal::none: return 0;
    case MenuChangeRefusal::notByThisUser:
        Report("these menus cannot be changed by you: the directory is not writable");
        break;
    case MenuChangeRefusal::notOnThisFileSystem:
        Report("menus cannot be changed on this file system: it refuses the lock that keeps two writers apart");
        break;
    case MenuChangeRefusal::leftoverInTheWay:
        Report("menus cannot be changed while the unfinished change is in the way");
        break;
    }
    return menusNotUsableExitCode;
}

}   // namespace

int ExportMenusCommand(const char* hostFile)
{
    if (!StartMenuMachine())
        return badDriveMappingExitCode;
    std::string text;
    std::vector<std::string> damages;
    const bool whole = AppendConfirmedMenusText(text, damages);
    for (const std::string& damage : damages)
        Report(damage);
    if (hostFile == nullptr) {
        if (const int error = WriteAllToHost(1, text); error == EPIPE) {
            // The reader has what it wanted (qbk --export | head -1).
            return menusNotUsableExitCode;
        } else if (error != 0) {
            Report(std::string("cannot write standard output: ") + HostErrorText(error));
            return menusNotUsableExitCode;
        }
    } else if (const int error = ReplaceHostFile(hostFile, text); error != 0) {
        Report(std::string("cannot write ") + hostFile + ": " + HostErrorText(error));
        return menusNotUsableExitCode;
    }
    return whole ? 0 : menusNotUsableExitCode;
}

int ImportMenusCommand(const char* hostFile, bool replace)
{
    std::vector<ImportedMenu> menus;
    int code = 0;
    if (!ReadTextFile(hostFile, menus, code))
        return code;
    if (!StartMenuMachine())
        return badDriveMappingExitCode;
    if (const int refused = RefuseUnchangeableMenus())
        return refused;
    std::vector<std::string> faults;
    ImportCount count;
    const bool written = WriteImportedMenus(menus, hostFile, replace, count, faults);
    TellFaults(faults);
    if (!ReportChangeOutcome())
        return menusNotUsableExitCode;
    if (!written)
        return refusedTextExitCode;
    if (count.ChangesNothing())
        WriteHostBytes(1, "nothing to change\n");
    return 0;
}

int CheckMenusCommand(const char* hostFile, bool replace)
{
    std::vector<ImportedMenu> menus;
    int code = 0;
    if (!ReadTextFile(hostFile, menus, code))
        return code;
    if (!StartMenuMachine())
        return badDriveMappingExitCode;
    std::vector<std::string> faults;
    std::vector<std::string> damages;
    ImportCount count;
    const bool fits = CountImport(menus, hostFile, replace, count, faults, damages);
    TellFaults(faults);
    if (!fits)
        return refusedTextExitCode;
    // What could not be read of the directory is told as the export tells it:
    // the count is of what could.
    for (const std::string& damage : damages)
        Report(damage);
    WriteHostBytes(1, DescribeImport(count) + "\n");
    return damages.empty() ? 0 : menusNotUsableExitCode;
}
