// What the main menu and editing mode do alike with a key or a click: the
// browsing keys, the catalogue's arrows and a pick from the catalogue.
#pragma once

struct Text;

// The keys the main menu and editing mode share, Enter and Escape aside: "-"
// and "+" (or "=") step through the menus, F1 to F3 set their tokens, the
// cursor keys move the highlight, other extended keys do nothing, and any other
// character opens the search prompt with it.
void ActOnBrowsingKey(const Text& key);

// A click on the right scroll bar's arrows becomes "-" or "+" in key.
void CatalogueArrowAsKey(Text& key);

// Loads the menu whose catalogue slot lies at the screen cell; an empty slot or
// a cell outside the slots does nothing.
void PickCatalogueAt(int column, int row);
