// Menu files: a title record and up to 200 entry records, 50 bytes each, and the
// two moves between a file and the loaded menu in the shared state. The records
// are the file's byte images, so a loaded entry can be written back unchanged.
#pragma once

#include <cstdint>

#include "state/records.h"

struct RecordFile;
struct Text;

// A length byte above 45 (a damaged file) reads as 45 characters: the field has
// no more room, and what lies behind it is not text.
Text TextOf(const MenuText& text);
void SetMenuText(MenuText& field, const Text& text);   // first 45 characters

Text Description(const MenuEntry& entry);
void SetDescription(MenuEntry& entry, const Text& description);
std::int32_t ProcessOffset(const MenuEntry& entry);
void SetProcessOffset(MenuEntry& entry, std::int32_t offset);

// Assigns and opens name.MNU with accessMode (a platform access constant). A
// file that is not there or may not be opened clears the screen and ends the
// program with exit code 1, without a message; any other failure, and every
// failure while a change is open, stops it with the run-time error report.
void OpenMenuOrExit(RecordFile& file, const Text& name, int accessMode);

// Reads name.MNU into menuTitle, entries and entryCount, then puts the highlight
// on entry 1 and clears the tags. With menuCount 0 it only empties the list. A
// file that cannot be opened for reading and writing (missing, read-only) clears
// the screen and ends the program with exit code 1; a file too short for its
// title record stops it with a run-time error. Records past the 200th are left
// in the file and not loaded.
void LoadMenu(const Text& name);

// Writes menuTitle (first 45 characters) and entries 1..entryCount over the
// start of name.MNU, creating it when it cannot be opened. Records behind the
// ones written stay, so a file with more than 200 entries keeps its tail.
void SaveMenu(const Text& name);
