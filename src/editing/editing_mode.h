// Editing mode: the main screen under a blinking banner, where Enter launches
// nothing, entries of the loaded menu are tagged for the panel's delete and move,
// and »Edit« opens the editing panel. Tags never outlive the stay.
#pragma once

struct Text;

// Runs until Escape or »Quit«. Returns with commandToken and every tag cleared
// and the main screen redrawn; the loaded and the current menu may have changed.
void EditingMode();

// The editing mode's help box; returns with commandToken and key empty.
void ShowEditingHelp(Text& key);
