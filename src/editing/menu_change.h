// The writes of an editing function as one change on the menus as they are
// now. Another shell on the same directory may have changed them since this
// one read them: under the directory's lock the menu is read again, and the
// function's change is made on that reading where it still means what the
// user meant, else nothing is written and a box says why. The lock is held
// only for the writes; the functions ask for everything before they open it.
#pragma once

#include "machine/text.h"
#include "menus/menu_file.h"

// An entry of the loaded menu as another reading of its menu finds it again:
// by its record, else by its description, and among entries that look alike
// by its place among them.
struct EntryMark
{
    bool valid = false;
    MenuEntry record;
    int recordRank = 0;        // entries before it with the same record
    int descriptionRank = 0;   // entries before it with the same description
};

// Entry n of the loaded menu; an invalid mark for a number outside it.
EntryMark MarkOfEntry(int n);

// The entry's number in the loaded menu; 0 when it is not there any more.
int FindEntryAgain(const EntryMark& mark);

// Opens the change for the writes, waiting for the lock while another shell
// saves: after a moment a box says so, the screen keeps following the
// terminal, and Escape gives up. False when the user gave up; then no change
// is open and nothing is written.
bool OpenMenuChange();

// When this user cannot change the menus here (the directory is not theirs to
// write, or its file system refuses locks), a box says so until a key or a
// click and the screen is put back as it was: true. Else false, nothing shown.
bool SayMenusCannotBeChanged();

enum class MenuReading
{
    asRead,      // the disk holds what the shell read
    readAgain,   // read again: the highlight, the panel entry and the tags kept their entries
    menuGone,    // read again, and the current menu is gone: another one is current
};

// With the change open: reads the catalogue and the current menu again when
// another shell changed the menu or the store since this shell read them.
MenuReading ReadMenusAgainIfChanged();

// Every entry tagged in the current menu is still tagged: no reading again
// since the tags were set missed one of them.
bool TaggedEntriesAllThere();

// The tags are cleared or used up: what readings again missed is forgotten.
void ForgetLostTags();

// As ReadMenusAgainIfChanged, without the lock: for a screen that shows the
// menu while no change is open.
bool FollowOtherShells();

// Closes the change opened by OpenMenuChange, its result taken as this
// shell's reading of the disk.
void CloseMenuChange();

// The change no longer means what the user meant: it is thrown away, and the
// menu as read under the lock is this shell's reading. Whoever owns the screen
// says why (RefuseMenuChange).
void DropMenuChange();

constexpr Text menuGoneMessage = "   Another Shell Removed This Menu    ";
constexpr Text entryGoneMessage = "  Another Shell Removed This Entry    ";
constexpr Text nameTakenMessage = "  Another Shell Took That Menu Name   ";
constexpr Text taggedGoneMessage = " Another Shell Removed A Tagged Entry ";
constexpr Text menuFullMessage = "    Another Shell Filled This Menu    ";
constexpr Text lockWaitMessage = "  Another Shell Is Saving A Change    ";
constexpr Text lockEscapeMessage = "       Escape Stops The Waiting       ";
constexpr Text notYoursMessage = " These Menus Cannot Be Changed By You ";
constexpr Text noLocksMessage = "       Menus Cannot Be Changed        ";
constexpr Text noLocksMessageEnd = "         On This File System          ";
