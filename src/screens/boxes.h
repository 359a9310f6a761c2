// The boxes that cover the main screen: the full-screen box with its »Quit«
// corner, the small white-on-red message box, and the help screens built on the
// full-screen box, with the main menu's own help.
#pragma once

#include "machine/text.h"
#include "screens/command_tokens.h"

// Kind 1 for help screens (white on blue inside), kind 2 for the other
// full-screen screens (white on black). Slot 2 keeps the screen it covers.
void DrawFullBox(int kind);

// Rows 10 to 15, columns 20 to 59; leaves the colours white on red for the
// caller's texts. Callers that want the screen back save it first.
void DrawMessageBox();

// Waits for Escape or a click on the box's »Quit«, ignoring everything else,
// then closes the box and brings back slot 2. Returns with commandToken and key
// empty, so the caller does not act on the event that closed it.
void AwaitBoxQuit(Text& key);

// One line of a help table: key and mouse right-aligned in 15 columns each, the
// function as it stands.
Text HelpLine(const Text& key, const Text& mouse, const Text& function);

// One row of a help table below its heading; a row without a function is blank,
// and one with neither key nor mouse continues the row above it, 15 columns in.
struct HelpRow
{
    Text key;
    Text mouse;
    Text function;
};

constexpr Text scrollBarUpText = "Scroll Bar \x18";
constexpr Text scrollBarDownText = "Scroll Bar \x19";

// A help screen: the full-screen box of the first kind with " Help Mode: " and
// the column heading above the rows, until Escape or the box's »Quit«.
void ShowHelpBox(const HelpRow rows[], int rowCount, Text& key);

// The main menu's help screen.
void ShowMainHelp(Text& key);
