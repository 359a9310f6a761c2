// The writes of an editing function as one change on the menus as they are
// now. Another shell on the same directory may have changed them since this
// one read them: under the directory's lock the menu is read again, and the
// function's change is made on that reading where it still means what the
// user meant, else nothing is written and a box says why. The lock is held
// only for the writes; the functions ask for everything before they open it.
#pragma once

#include <cstddef>

#include "machine/text.h"
#include "menus/menu_file.h"

// An entry of the loaded menu as another reading of its menu finds it again:
// by its record, else by its description, and among entries that look alike
// by its place among them.
struct EntryMark
{
    bool valid = false;
    MenuEntry record;
    int recordRank = 0;          // entries before it with the same record
    int descriptionRank = 0;     // entries before it with the same description
    bool processKnown = false;   // processHash holds the entry's process as read
    std::size_t processHash = 0;
};

// Entry n of the loaded menu; an invalid mark for a number outside it.
EntryMark MarkOfEntry(int n);

// The same, with its process: a mark for an entry that a save is about to
// change, so that it is found again after another shell renamed it. The
// process is not known (processKnown false) when the menu was read before
// the store changed.
EntryMark MarkOfEntryAndProcess(int n);

// The mark of the panel's entry with its process, of the menus as they are
// now: read again first when another shell changed them (the panel's entry
// found again).
EntryMark MarkOfPanelEntry();

// The entry's number in the loaded menu; 0 when it is not there any more.
// Found by its record, else by its description, else (for a mark with its
// process) by its process when one entry alone has that.
int FindEntryAgain(const EntryMark& mark);

// The hash of the process of entry n of the loaded menu, as the store holds it.
std::size_t ProcessHashOfEntry(int n);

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

// With the change open: another shell saved theirs into the field this shell
// is saving (as read, it held something else). The change is dropped, a box
// shows theirs, and the user decides: true to save their own over it (the
// caller opens a change again), false to keep theirs, which the screen then
// shows.
bool SaveOverTheirs(const Text& theirs);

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
constexpr Text fieldTakenMessage = " Another Shell Saved This Meanwhile:  ";
constexpr Text fieldChoiceMessage = "  F2 Saves Yours  Escape Keeps Theirs ";
constexpr Text lockWaitMessage = "  Another Shell Is Saving A Change    ";
constexpr Text lockEscapeMessage = "       Escape Stops The Waiting       ";
constexpr Text notYoursMessage = " These Menus Cannot Be Changed By You ";
constexpr Text noLocksMessage = "       Menus Cannot Be Changed        ";
constexpr Text noLocksMessageEnd = "         On This File System          ";
constexpr Text leftoverMessage = "  An Unfinished Change Is In The Way  ";
constexpr Text leftoverMessageEnd = "   Menus Cannot Be Changed For Now    ";
