// The main menu's event loop: one key or click at a time, turned into a move of
// the highlight, a change of menu or a command token, and carried out. It keeps
// the clock going and blanks the screen after five idle minutes.
#pragma once

#include "platform/text.h"
#include "shell/command_tokens.h"

constexpr int idleBlankSeconds = 300;

// Returns after »Quit« or »Execute«, with RN.BAT written and the screen slid
// away; the normal cursor is back.
void MainLoop();

// The left button: a row of the entry list becomes current, a catalogue slot
// loads its menu, the left scroll bar's arrows become Up and Down in key.
void HandleMainClick(Text& key);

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

// After idleBlankSeconds without input: blanks the screen until a key (which is
// dropped) or the left button, then redraws the main screen.
void IdleBlank();
