// The menus as the text form holds them: what the export reads from the disk
// and what the import reads from a text, in one shape, so that the two can be
// compared menu by menu.
#pragma once

#include <string>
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
    bool damaged = false;   // read from a damaged file or store: something was left out or cut
};

// What the menu means: its name, title and entries, titles and descriptions
// without the blanks that pad them; where it stood in a text does not count.
bool SameMenu(const ImportedMenu& a, const ImportedMenu& b);

// The longest command line the store's own writer makes: a program name of 20
// characters, a space and parameters of 127.
constexpr int maxRunLineLength = 148;
