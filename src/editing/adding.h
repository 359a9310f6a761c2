// The panel's two functions that make something new: F4 a new, empty menu,
// F5 a new entry of the loaded menu with a default process, its description
// and its process from the process editor. Each is one change of the user's
// files, whole or not at all.
#pragma once

// F4. Needs menuCount < 126. Asks for a name; a new one becomes a menu file
// holding only its title record and the current menu. Nothing typed, Escape or
// a name already in the catalogue only beeps; a name the DOS layer refuses
// shows the invalid-name message and then the first menu. Ends with
// DrawEditLegend and ShowCurrentEntry.
void AddMenu();

// F5. Needs menuCount > 0 and entryCount < 200. Appends the default process,
// asks for the description and, when one was typed, runs the process editor on
// the new entry, sorts and saves the menu and compacts the store unless the
// editor was left without saving. Reloads the menu from disk at the end, so an
// entry left without a description is gone again. Ends with DrawEditLegend and
// ShowCurrentEntry and an empty commandToken.
void AddDescription();
