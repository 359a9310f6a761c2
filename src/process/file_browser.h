// The file browser of the process editor: one directory of a drive at a time,
// its subdirectories first and then its programs (or every file), with size,
// date and time, coloured by attribute, a highlight bar, a scroll bar and the
// drive dialog. The DOS current directory always follows the browsed one.
#pragma once

#include <cstdint>

#include "machine/text.h"

struct DirRecord;

constexpr int listingRows = 19;
constexpr int listingTopRow = 4;
constexpr int listingBottomRow = 22;
constexpr int listingLeftColumn = 4;
constexpr int listingRightColumn = 48;
constexpr int listingRowWidth = 41;   // columns 4 to 44

struct BrowserState
{
    Text browseDir;       // full path with drive: "D:\" or "D:\TOOLS\OLD"
    Text browseDrive;     // "D:", the prefix a subdirectory is entered with
    int listCount = 0;    // records of the shared listing in use
    int foundCount = 0;   // entries the directory has for the listing: more than listCount when it is cut
    int cursorRow = 1;    // highlighted window row, 1..19
    int topIndex = 0;     // records scrolled off above the window
};
extern BrowserState browser;
void ResetBrowserState();

// The record under the bar, TopIndex + CursorRow.
int HighlightedIndex();

// ---- Listing ----

// Fills the shared listing from BrowseDir: subdirectories in name order, then
// the .EXE, .COM and .BAT files, each group sorted on its own (every file when
// AllFiles is on). False when the directory cannot be read; the listing is then
// empty.
bool ListDirectory();

// Clears the listing window and draws up to 19 rows from TopIndex + 1. Above
// them, a listing cut at its 512 records says so, with the way to run the
// programs it leaves out.
void DrawListing();
// Entry index at screen row, highlighted when it is the one under the bar.
void DrawListingRow(int screenRow, int entryIndex);

// The colour of a row: by the attribute's bits, the directory bit winning.
int EntryColour(std::uint8_t attribute);
// The 26 characters from the size to the "a" or "p": size right-aligned in 10
// (blank for a directory), " m-dd-yy", the hour on a 12-hour clock in 3,
// ":mm" and "a" or "p".
Text EntryDetails(const DirRecord& record);

// ---- The bar ----

// One entry up or down, scrolling the window by a line at its edges. Callers
// make sure there is an entry to move to.
void MoveHighlightUp();
void MoveHighlightDown();
// Up, Down, Home, End, PgUp and PgDn; false for any other key.
bool MoveHighlightByKey(const Text& key);

// ---- Header and scroll bar ----

// "Directory of " and the last 33 characters of BrowseDir.
void DrawDirectoryHeader();
void DrawScrollBar();

// ---- Mouse ----

// A left click: a listing row moves the bar there (nothing is picked), a
// scroll arrow becomes Up or Down in key. Waits the click delay afterwards, so
// a held button repeats at that pace.
void ClickInListing(Text& key);

// ---- Moving about ----

// Enters the highlighted directory entry ("." stays, ".." goes up) and lists
// it. A directory that cannot be entered or read, or whose path is longer than
// a step can record, beeps and the browser stays where it was.
void EnterDirectory();

// The drive dialog: one button per drive that answers, chosen by a click or by
// its letter; Escape leaves everything as it was. A new drive is listed from
// its root; one that cannot be entered or read beeps and changes nothing.
void SelectDrive();
