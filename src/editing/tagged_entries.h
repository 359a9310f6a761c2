// The panel's functions on the entries tagged in editing mode: F6 deletes them
// (a menu left with no entries is removed), F7 moves them into another menu,
// sorted among its own. Each is one change of the user's files, so a moved
// entry is on disk in one menu or the other, never in neither.
#pragma once

// Rewrites the current menu's file without its tagged entries, or erases it
// when every entry (or the empty menu) goes; records a longer file holds past
// the loaded menu stay behind the rewritten ones. The loaded menu in memory keeps
// all entries. With compact set, then compacts the store, reloads the menu by
// name (the first menu when it is gone) and draws the panel's legend.
void DeleteTaggedEntries(bool compact);

// F7. Needs menuCount > 1. Asks for the target's name; refuses, with a message
// and nothing changed, when nothing is tagged, the name is not a menu, or the
// two menus would hold more than 200 entries together. Leaves the target
// current with nothing tagged. Ends with DrawEditLegend and ShowCurrentEntry.
void MoveTaggedEntries();
