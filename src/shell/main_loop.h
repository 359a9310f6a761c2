// The main menu's event loop: one key or click at a time, turned into a move of
// the highlight, a change of menu or a command token, and carried out. It keeps
// the clock going and blanks the screen after five idle minutes.
#pragma once

#include "machine/text.h"
#include "screens/command_tokens.h"

// Returns after »Quit« or »Execute«, with RN.BAT written and the screen slid
// away; the normal cursor is back.
void MainLoop();

// The left button: a row of the entry list becomes current, a catalogue slot
// loads its menu, the left scroll bar's arrows become Up and Down in key.
void HandleMainClick(Text& key);
