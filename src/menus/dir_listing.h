// The directory reader: the entries of one directory that match a mask, either
// its subdirectories or its other entries, kept in a fixed listing of 512 DOS
// search records that the catalogue and the file browser both fill.
#pragma once

#include "dos/dos.h"
#include "state/records.h"

struct Text;

// Reads the directory entries matching mask (completed with the current drive
// and directory) and appends those that pass the filter
// to the shared DirListing after record start: with filter "<DIR>" only
// subdirectories, with any other filter only the other entries. Volume labels
// go to volumeLabelRecord, never into the list. count returns the new number
// of records, which stops at 512. A failing find-first keeps count at start.
// When more entries pass than there is room for, the ones kept are those that
// SortDirListing(start + 1, count) would put first, so a big directory always
// shows the same part of itself. Returns the find-first's DOS code: 0, or 18
// (2 for a mask without wildcards) when nothing matched, anything else when the
// directory could not be read. When passed is given, it receives how many
// entries passed the filter, kept or not, so a caller can tell a cut listing.
int ReadDirListing(const Text& mask, const Text& filter, int start, int& count, int* passed = nullptr);

// Sorts records first..last by attribute, then by name: the whole range when it
// starts at record 1, else each run of one attribute value (1..63) on its own.
void SortDirListing(int first, int last);

// Where a listed name's extension starts: the position of its first dot, or
// one past its end when it has none.
int ExtensionStart(const Text& name);

// The 8 bits of value as "0" and "1", most significant first.
Text AttributeBits(int value);
