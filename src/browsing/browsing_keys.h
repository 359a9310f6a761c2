// What the main menu and editing mode do alike: the start of their loops, the
// browsing keys, the catalogue's arrows and a pick from the catalogue.
#pragma once

#include "machine/text.h"

enum class WhileWaiting;

// The main screen drawn whole before a browsing loop's first pass, with the
// clock texts forgotten so that the first wait draws time and date anew.
void StartBrowsing();

// One pass's event of a browsing loop: the key (empty for a click), and which
// buttons the click had, split off the command token.
struct BrowsingEvent
{
    Text key;
    bool left = false;
    bool middle = false;
    bool right = false;
};

// The opening of every pass, once the screen is ready and the cursor hidden: a
// wait for a key or a click (doing what waiting asks meanwhile), and the user
// counted as active again.
BrowsingEvent AwaitBrowsingEvent(WhileWaiting waiting);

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
