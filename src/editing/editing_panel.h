// The menu editing panel: the full-screen box with the seven editing functions,
// the loaded menu's title, one entry (the panel entry) and that entry's process.
// The drawing steps here are shared by the functions that draw over the panel.
#pragma once

struct Text;

// Runs until Escape or the box's »Quit«; returns with commandToken and key
// emptied and the main screen redrawn.
void EditingPanel();

// The box, the legend, the two step buttons and the field labels. Saves the
// screen under it in slot 2 first.
void DrawEditLegend();
// The title and the panel entry's line, then its process.
void ShowCurrentEntry();
// The panel entry's process in the right-hand window. A store that cannot be
// opened leaves the window empty; one that ends before the process does shows
// what was there.
void ShowOldProcess();

// Asks for a menu name in the message box, under label on its first row.
// Returns the typed name without its outer spaces, in upper case; sets
// inputCancelled after Escape.
Text AskMenuName(const Text& label);

// Shows message (38 columns) in yellow in the message box, beeps, and waits
// for a key or a click.
void ShowRefusal(const Text& message);

// The change opened by OpenMenuChange no longer means what the user meant: it
// is thrown away, the box shows why in one line, and the panel shows the menu
// as it is now.
void RefuseMenuChange(const Text& message);

// Rescans the catalogue and makes name the current menu, loading it (tags go,
// the highlight goes to the first entry) and putting panelEntry on 1. A name
// not in the catalogue clicks and loads the first menu.
void SelectMenuByName(const Text& name);
