// Menus read back from their text (the form the export writes) and written into
// the current directory: each menu the text names is created or replaced whole,
// every other menu stays as it is, and the whole import is one change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ImportedEntry
{
    std::string description;        // code page 437, up to 45 characters
    std::vector<std::string> run;   // the command lines, code page 437, in order
    bool reload = true;             // false: the process carries the no-reload mark
};

struct ImportedMenu
{
    std::string name;    // a menu name, upper case
    std::string title;   // code page 437, up to 45 characters
    std::vector<ImportedEntry> entries;
    int line = 0;   // where the menu's table stands in the text
    int column = 0;
};

// The longest command line the store's own writer makes: a program name of 20
// characters, a space and parameters of 127.
constexpr int maxRunLineLength = 148;

// Reads the text of the file fileName and checks all of it; nothing is written.
// Each fault goes to faults as "fileName:LINE:COLUMN: what is wrong", in the
// order of the text. True, with menus filled, when there was none.
bool ReadMenusText(std::string_view text, std::string_view fileName, std::vector<ImportedMenu>& menus,
                   std::vector<std::string>& faults);

// Writes menus into the current directory as one change under the directory's
// lock, then compacts the store in the same change. False, with nothing
// written and a fault for each menu that does not fit, when the directory
// would hold more than 126 menus.
bool WriteImportedMenus(const std::vector<ImportedMenu>& menus, std::string_view fileName,
                        std::vector<std::string>& faults);
