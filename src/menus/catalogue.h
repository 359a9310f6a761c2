// The menu catalogue: the names of the *.MNU files in the current directory in
// ascending order, 24 of them visible at a time, and the steps to the previous
// and next menu.
#pragma once

#include "state/records.h"

struct Text;

constexpr int maxMenuNameLength = 8;
constexpr int catalogueSlots = 24;

// Rebuilds the names and menuCount from the current directory and puts the
// highlight on slot 1; catalogueTop is left for the caller. Directories named
// *.MNU are not menus; hidden and read-only files are. Stops at 126 names;
// catalogueHoldsAll tells whether the directory held more than that (or more
// files than one listing has room for, so that some may not have been seen).
void ScanMenuCatalogue();

// Brings catalogueRow into 1..24 by scrolling, then catalogueTop into
// 0..menuCount - 24.
void NormaliseCatalogue();

// Step to the neighbouring menu, wrapping at either end, and load it.
void PreviousMenu();
void NextMenu();

// Puts the highlight on the menu called name, the catalogue scrolled to show it;
// on slot 1 of the unscrolled catalogue when no menu has that name. True when
// one has.
bool HighlightCatalogueName(const Text& name);

// Loads the menu the highlight is on; when its file is gone (another shell
// removed it) the catalogue is read again first and the highlight goes to a
// menu that is there.
void LoadCataloguedMenu();

// Name number catalogueRow + catalogueTop; empty when that number holds no name.
Text CurrentMenuName();
