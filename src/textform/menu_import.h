// Menus read back from their text (the form the export writes) and written into
// the current directory: each menu the text names is created or replaced whole,
// every other menu stays as it is, and the whole import is one change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textform/menu_text.h"

// Reads the text of the file fileName and checks all of it; nothing is written.
// Each fault goes to faults as "fileName:LINE:COLUMN: what is wrong", in the
// order of the text. True, with menus filled, when there was none.
bool ReadMenusText(std::string_view text, std::string_view fileName, std::vector<ImportedMenu>& menus,
                   std::vector<std::string>& faults);

// What an import does to the menus of the directory.
struct ImportCount
{
    int named = 0;     // menus the text names
    int created = 0;   // of those, not in the directory
    int changed = 0;   // in it, and different
    int kept = 0;      // menus of the directory that stay as they are
    int removed = 0;   // with replace: the directory's menus the text does not name

    bool ChangesNothing() const { return created == 0 && changed == 0 && removed == 0; }
};

// The one line that says it: "3 menus: 1 new, 2 changed, 5 left as they are".
std::string DescribeImport(const ImportCount& count);

// Compares menus with the current directory's, as an import would, and writes
// nothing; what the directory's reading met of damage goes to damages, a line
// each, as the export tells it. False, with a fault for each menu that does
// not fit, when the directory would hold more than 126 menus.
bool CountImport(const std::vector<ImportedMenu>& menus, std::string_view fileName, bool replace, ImportCount& count,
                 std::vector<std::string>& faults, std::vector<std::string>& damages);

// Writes menus into the current directory as one change under the directory's
// lock, then compacts the store in the same change: a menu the text names is
// created or replaced whole where it differs from the directory's, and with
// replace every menu the text does not name is removed. A text that changes
// nothing changes no file. False, with nothing written and a fault for each
// menu that does not fit, when the directory would hold more than 126 menus.
bool WriteImportedMenus(const std::vector<ImportedMenu>& menus, std::string_view fileName, bool replace,
                        ImportCount& count, std::vector<std::string>& faults);
bool WriteImportedMenus(const std::vector<ImportedMenu>& menus, std::string_view fileName,
                        std::vector<std::string>& faults);

// "fileName:LINE:COLUMN: what", one line whatever what holds.
std::string FaultLine(std::string_view fileName, std::uint32_t line, std::uint32_t column, const std::string& what);
