#include "textform/text_form.h"

#include <string>
#include <vector>

#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/drives.h"
#include "dos/menu_access.h"
#include "hosts/headless_backend.h"
#include "hosts/host_files.h"
#include "hosts/host_programs.h"
#include "machine/machine.h"
#include "shell/all_state.h"
#include "textform/menu_export.h"
#include "textform/menu_import.h"

namespace
{

void Report(const std::string& line)
{
    WriteHostBytes(2, "qbk: " + line + "\n");
}

// The machine without a screen, on the drives the shell would see. False, with
// the refusal written, for a drive mapping the shell would refuse.
bool StartHeadless()
{
    std::string badEntry;
    if (FindBadDriveMappingEntry(badEntry)) {
        WriteHostBytes(2, DriveMappingRefusal("qbk", badEntry));
        return false;
    }
    // A test's own host stays: its disk is the one the command then works on.
    static HeadlessBackend backend;
    if (!HasBackend())
        InstallBackend(backend);
    ResetAllState();
    // The compaction draws its progress box into the text page, which nobody
    // sees here; started, the console layer also keeps it off standard output.
    StartConsoleLayer();
    LoadDriveMapping();
    // A change that a crash cut short is finished or undone before any menu is read.
    RecoverFileChange();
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
    }
    return 1;
}

}   // namespace

int ExportMenusCommand(const char* hostFile)
{
    if (!StartHeadless())
        return badDriveMappingExitCode;
    std::string text;
    const bool whole = AppendMenusText(text);
    if (hostFile == nullptr) {
        WriteHostBytes(1, text);
    } else if (const int error = WriteWholeHostFile(hostFile, text); error != 0) {
        Report(std::string("cannot write ") + hostFile + ": " + HostErrorText(error));
        return 1;
    }
    if (!whole) {
        Report("the directory holds more menus than the 126 a catalogue has room for; the text holds the first 126");
        return 1;
    }
    return 0;
}

int ImportMenusCommand(const char* hostFile)
{
    std::string text;
    if (const int error = ReadWholeHostFile(hostFile, text); error != 0) {
        Report(std::string("cannot read ") + hostFile + ": " + HostErrorText(error));
        return refusedTextExitCode;
    }
    std::vector<ImportedMenu> menus;
    std::vector<std::string> faults;
    bool written = ReadMenusText(text, hostFile, menus, faults);
    if (written) {
        if (!StartHeadless())
            return badDriveMappingExitCode;
        if (const int code = RefuseUnchangeableMenus())
            return code;
        written = WriteImportedMenus(menus, hostFile, faults);
    }
    for (const std::string& fault : faults)
        WriteHostBytes(2, fault + "\n");
    return written ? 0 : refusedTextExitCode;
}
