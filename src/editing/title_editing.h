// The panel's two in-place edits, the menu title and the panel entry's
// description, and the sort that keeps a menu's entries in ascending order of
// their descriptions (letters a to z compared as A to Z).
#pragma once

// F1: edits menuTitle on the panel's title line and, when it changed, rewrites
// the title record of the current menu's file and nothing else. Stored titles
// are padded to 45 characters. The current menu's file must exist; any failure
// on it stops the program. Ends with DrawEditLegend.
void EditMenuTitle();

// F2: edits the panel entry's description on the entry line. A changed text,
// trimmed and padded to 45, replaces it; an emptied or unchanged one does not.
// With save set, a change ends with SortAndSaveMenu. Needs 1 <= panelEntry <=
// entryCount.
void EditDescription(bool save);

// Sorts the loaded menu, saves it under the current menu's name, then redraws
// the panel (DrawEditLegend, ShowCurrentEntry).
void SortAndSaveMenu();

// One forward and one backward pass over entries 1..entryCount, swapping
// neighbours out of order together with their tags. Equal descriptions are
// never swapped. True when nothing was swapped.
bool SortPass();
