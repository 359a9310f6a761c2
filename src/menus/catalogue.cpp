#include "menus/catalogue.h"

#include "dos/dos.h"
#include "dos/runtime.h"
#include "menus/dir_listing.h"
#include "menus/disk_view.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"

// Splits a DOS file name into the part before the extension and the extension
// with its dot; a drive or directory in front is dropped.
static void SplitFileName(const Text& fileName, Text& name, Text& extension)
{
    int nameStart = 1;
    for (int i = 1; i <= fileName.Length(); ++i)
        if (fileName.At(i) == '\\' || fileName.At(i) == ':')
            nameStart = i + 1;
    // One past the end stands for no dot: the name then takes all the rest and the extension stays
    // empty. Searching from the right finds the last dot, so C:\A.B.MNU gives A.B and .MNU.
    int dot = fileName.Length() + 1;
    for (int i = fileName.Length(); i >= nameStart; --i)
        if (fileName.At(i) == '.') {
            dot = i;
            break;
        }
    name = fileName.Slice(nameStart, dot - 1);
    extension = fileName.Slice(dot, fileName.Length());
}

static bool NameGreater(const Text& a, const Text& b)
{
    return a.View() > b.View();
}

void ScanMenuCatalogue()
{
    int found = 0;
    const int error = ReadDirListing(Text("*.MNU"), Text(), 0, found);
    // No menus is an answer; a directory that could not be read is not: taken
    // for an empty one, a change would go on without its menus.
    if (error != 0 && error != dosNoMoreFiles && error != dosFileNotFound && error != dosPathNotFound)
        HaltWithRuntimeError(error, "Find *.MNU");

    // Names past the count are empty already: clearing only those in use
    // leaves the rest of the table's pages untouched.
    for (int i = 1; i <= shared.menuCount; ++i)
        shared.menuNames[i] = Text();
    shared.menuCount = 0;

    int menuFiles = 0;
    for (int k = 1; k <= found; ++k) {
        Text name;
        Text extension;
        SplitFileName(DirName(shared.dirListing.records[k]), name, extension);
        if (extension == Text(".MNU") && ++menuFiles <= maxMenus) {
            ++shared.menuCount;
            shared.menuNames[shared.menuCount] = name.Slice(1, maxMenuNameLength);
        }
    }
    shared.catalogueHoldsAll = menuFiles <= maxMenus && found < maxDirRecords;

    if (shared.menuCount > 0) {
        // Neighbour exchange: a directory rarely holds more than a few dozen menus.
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            for (int i = 1; i < shared.menuCount; ++i)
                if (NameGreater(shared.menuNames[i], shared.menuNames[i + 1])) {
                    const Text kept = shared.menuNames[i];
                    shared.menuNames[i] = shared.menuNames[i + 1];
                    shared.menuNames[i + 1] = kept;
                    exchanged = true;
                }
        }
        shared.catalogueRow = 1;
    }
}

void NormaliseCatalogue()
{
    // Each step moves one between row and top, so their sum, and with it the current menu, stays:
    // row 30 and top 0 become 24 and 6.
    while (shared.catalogueRow < 1) {
        ++shared.catalogueRow;
        --shared.catalogueTop;
    }
    while (shared.catalogueRow > catalogueSlots) {
        --shared.catalogueRow;
        ++shared.catalogueTop;
    }
    if (shared.catalogueTop > shared.menuCount - catalogueSlots)
        shared.catalogueTop = shared.menuCount - catalogueSlots;
    // Has to follow the upper limit, which is negative with fewer than 24 menus: 10 menus give
    // -14, raised to 0 here.
    if (shared.catalogueTop < 0)
        shared.catalogueTop = 0;
}

bool HighlightCatalogueName(const Text& name)
{
    shared.catalogueRow = 1;
    shared.catalogueTop = 0;
    for (int n = 1; n <= shared.menuCount; ++n) {
        if (shared.menuNames[n] == name) {
            shared.catalogueRow = n;
            NormaliseCatalogue();
            return true;
        }
    }
    return false;
}

Text CurrentMenuName()
{
    const int number = shared.catalogueRow + shared.catalogueTop;
    if (number < 1 || number > maxMenus)
        return Text();
    return shared.menuNames[number];
}

void LoadCataloguedMenu()
{
    // Another shell may have removed the menu since the catalogue was read: the
    // catalogue is read again, and a menu that is there is loaded instead.
    const Text name = CurrentMenuName();
    RecordFile file;
    AssignFile(file, MenuFileName(name), menuRecordBytes);
    if (shared.menuCount > 0 && TryResetFile(file, accessRead) != 0) {
        ScanMenuCatalogue();
        HighlightCatalogueName(name);
    } else if (shared.menuCount > 0) {
        CloseFile(file);
    }
    LoadMenu(CurrentMenuName());
}

static void LoadCurrentMenu()
{
    NormaliseCatalogue();
    LoadCataloguedMenu();
    shared.entryRow = 1;
    shared.entryTop = 0;
}

void PreviousMenu()
{
    --shared.catalogueRow;
    if (shared.catalogueRow + shared.catalogueTop < 1) {
        // NormaliseCatalogue settles this pair. With 30 menus, row 30 and top 6 become 24 and 12,
        // then top is limited to 6, which is menu 30 again.
        shared.catalogueRow = shared.menuCount;
        shared.catalogueTop = shared.menuCount - catalogueSlots;
    }
    LoadCurrentMenu();
}

void NextMenu()
{
    ++shared.catalogueRow;
    if (shared.catalogueRow + shared.catalogueTop > shared.menuCount) {
        shared.catalogueRow = 1;
        shared.catalogueTop = 0;
    }
    LoadCurrentMenu();
}
