// The state every mode shares: the catalogue and the loaded menu with their
// highlights, the pending command, the small settings, the colour table, the
// two saved screens and the last directory listing. Everything here outlives
// one call; ResetSharedState puts it all back to its start values.
#pragma once

#include <cstdint>

#include "console/mouse.h"
#include "machine/text.h"
#include "state/records.h"

constexpr int screenSlotBytes = 4000;
constexpr int colourSchemeEntries = 16;

// A copy of the whole colour text page, character then attribute per cell.
struct ScreenSlot
{
    std::uint8_t bytes[screenSlotBytes] = {};
};

struct ColourPair
{
    std::uint16_t foreground = 0;   // 0..15
    std::uint16_t background = 0;   // 0..7
};

// Screens name their colours by these entry numbers, 0..15.
constexpr ColourPair startColourScheme[colourSchemeEntries] = {
    {1, 7},    //  0 product title
    {7, 0},    //  1 clearing the screen, erasing the search prompt
    {6, 0},    //  2 double-line frames
    {7, 1},    //  3 time and date
    {2, 0},    //  4 label "Menu Title:  "
    {14, 1},   //  5 »Execute« and »Quit« buttons
    {4, 0},    //  6 left scroll bar
    {2, 0},    //  7 right scroll bar
    {0, 7},    //  8 catalogue heading
    {4, 0},    //  9 catalogue names
    {3, 0},    // 10 entry lines
    {11, 0},   // 11 menu title text
    {12, 1},   // 12 »Help«, »Search« and »Edit« buttons; tag mark foreground
    {12, 0},   // 13 unused
    {15, 1},   // 14 inside of help boxes
    {15, 0},   // 15 inside of other full-screen boxes
};

struct SharedState
{
    Text startMenuName;   // argument 1, trimmed and upper-cased

    // ---- Catalogue ----
    Text menuNames[maxMenus + 1] = {};   // [0] unused; names 1..menuCount, ascending
    int menuCount = 0;                   // 0..126
    bool catalogueHoldsAll = true;       // the last scan had room for every menu file
    int catalogueRow = 1;                // highlighted visible slot, 1..24
    int catalogueTop = 0;                // names scrolled off before slot 1

    // ---- Loaded menu ----
    Text menuTitle = "No Name";
    MenuEntry entries[maxEntries + 1] = {};   // [0] unused; entries past entryCount are stale
    int entryCount = 0;                       // 0..200
    int entryRow = 0;                         // highlighted list row 1..19; 1 once a menu is loaded
    int entryTop = 0;                         // entries scrolled off above row 1
    bool tagged[maxEntries + 1] = {};         // [0] unused; cleared by every load

    // ---- Events and settings ----
    Text commandToken;             // CommandToken of the event being handled
    Text searchText;               // last search text, upper-case and trimmed
    bool inputCancelled = false;   // the input field was left with Escape
    int idleSeconds = 0;           // seconds without input
    int clickDelay = 30;           // milliseconds after a click in a list
    bool autoReload = true;        // the launch batch restarts the shell
    bool allFiles = false;         // the file browser lists every file, not just programs
    PointerState pointer;          // column 0: pointer not drawn

    // ---- Screen ----
    Text lastTimeText;   // clock texts last drawn; empty draws anew
    Text lastDateText;
    ScreenSlot screenSlots[3] = {};   // [0] unused; 1 the empty main frame, 2 under a box
    ColourPair colourScheme[colourSchemeEntries] = {
        startColourScheme[0],  startColourScheme[1],  startColourScheme[2],  startColourScheme[3],
        startColourScheme[4],  startColourScheme[5],  startColourScheme[6],  startColourScheme[7],
        startColourScheme[8],  startColourScheme[9],  startColourScheme[10], startColourScheme[11],
        startColourScheme[12], startColourScheme[13], startColourScheme[14], startColourScheme[15],
    };

    // ---- Directory ----
    DirListing dirListing;   // last listing; the caller keeps its count
};

extern SharedState shared;
void ResetSharedState();
