/*
 * Lets the user walk through directories and drives in a scrolling list and keeps the place in one
 * shared BrowserState. BrowseTo() enters a directory and has ListDirectory() fill
 * shared.dirListing; the drawing functions show it, and the key and mouse functions move the bar.
 * The bar is held as topIndex, the entries scrolled off above, plus cursorRow, the row in the
 * window; their sum is the entry drawn highlighted. After a successful BrowseTo() the caller draws
 * the header, resets the bar and draws the listing.
 */
#include "process/file_browser.h"

#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "menus/dir_listing.h"
#include "process/process_store.h"
#include "screens/boxes.h"
#include "screens/command_tokens.h"
#include "screens/event_wait.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

BrowserState browser;

void ResetBrowserState()
{
    browser = BrowserState{};
}

namespace
{

constexpr int headerPathWidth = 33;
constexpr int cutNoteColumn = 3;
constexpr int cutNoteRow = 3;
constexpr int cutNoteWidth = 76;   // to column 78, the box's last inner one
constexpr int driveCount = 26;

const DirRecord& ListingRecord(int index)
{
    return shared.dirListing.records[index];
}

// A find that found nothing has still read the directory; any other failure
// means it could not be read.
bool DirectoryWasRead(int findError)
{
    return findError == dosOk || findError == dosNoMoreFiles || findError == dosFileNotFound;
}

// The window the listing is drawn and scrolled in.
void UseListingWindow()
{
    SetWindow(listingLeftColumn, listingTopRow, listingRightColumn, listingBottomRow);
}

void UseWholeScreen()
{
    SetWindow(1, 1, 80, 25);
}

// Redraws the rows of the bar's old and new place after CursorRow changed.
void RedrawBarMove(int oldTop, int oldRow)
{
    DrawListingRow(oldRow + listingTopRow - 1, oldTop + oldRow);
    DrawListingRow(browser.cursorRow + listingTopRow - 1, HighlightedIndex());
}

void ResetBar()
{
    browser.cursorRow = 1;
    browser.topIndex = 0;
}

// Makes dir the browsed directory and lists it. When it cannot be entered, is
// too deep for a step to record or cannot be read, goes back to the directory
// browsed before, lists that again and beeps. True when dir is now listed.
bool BrowseTo(const Text& dir)
{
    const Text oldDir = browser.browseDir;
    const Text oldDrive = browser.browseDrive;
    if (TryChangeDirectory(dir) != dosOk) {
        Beep();
        return false;
    }
    // dir must start with a drive letter in either case, which becomes a drive number: 'C' gives
    // 3. Reading the path back turns a relative "C:GAMES" into the full one.
    browser.browseDir = GetDirectory(dir.At(1) - (dir.At(1) >= 'a' ? 'a' : 'A') + 1);
    browser.browseDrive = browser.browseDir.Slice(1, 2);
    // A step keeps 127 characters of its directory; a program picked deeper
    // down would be started somewhere else.
    if (browser.browseDir.Length() > maxStepDirLength || !ListDirectory()) {
        // The length is tested before ListDirectory() runs, so a directory too deep is not read.
        // topIndex and cursorRow are left alone, so the bar comes back at the same place in the
        // old listing.
        browser.browseDir = oldDir;
        browser.browseDrive = oldDrive;
        // The way back is where the browser has just been, so it only fails
        // when that directory vanished too; then the listing stays empty.
        if (TryChangeDirectory(oldDir) == dosOk)
            ListDirectory();
        DrawListing();
        Beep();
        return false;
    }
    return true;
}

}   // namespace

int HighlightedIndex()
{
    return browser.topIndex + browser.cursorRow;
}

// ---- Listing ----

bool ListDirectory()
{
    Text path = browser.browseDir;
    if (path.Length() > 3)
        path.Append('\\');

    // Four searches of one directory: a directory of the host's programs is
    // read from the host once, not four times.
    HoldDirectoryReads();
    int count = 0;
    int found = 0;
    // Directories come first. Only this search decides whether the directory could be read. count
    // holds the entries kept and found those that matched; when found ends up larger,
    // DrawListing() shows its note.
    const int error = ReadDirListing(path + "*.*", "<DIR>", 0, count, &found);
    if (!DirectoryWasRead(error)) {
        ReleaseDirectoryReads();
        browser.listCount = 0;
        browser.foundCount = 0;
        return false;
    }
    SortDirListing(1, count);
    int groupStart = count;

    int passed = 0;
    if (shared.allFiles) {
        ReadDirListing(path + "*.*", Text(), count, count, &passed);
        SortDirListing(groupStart + 1, count);
        found += passed;
    } else {
        for (const char* mask : {"*.EXE", "*.COM", "*.BAT"}) {
            ReadDirListing(path + mask, Text(), count, count, &passed);
            // Each group is sorted by itself so that directories and the three kinds of program
            // stay apart. With 3 directories and 2 EXE files this sort covers entries 4 to 5, and
            // groupStart becomes 5 for the COM files.
            SortDirListing(groupStart + 1, count);
            groupStart = count;
            found += passed;
        }
    }
    ReleaseDirectoryReads();
    browser.listCount = count;
    browser.foundCount = found;
    return true;
}

void DrawListing()
{
    // The row between the header and the listing is free: a cut listing says
    // there how much it leaves out, since nothing else on screen would.
    SetColours(14, 0);
    Text note;
    if (browser.foundCount > browser.listCount)
        note = Text("Listing cut: ") + ZeroPadded(browser.listCount, 0) + " of " + ZeroPadded(browser.foundCount, 0) +
               " shown; F6 runs any program by name.";
    // Written even when empty: the padding wipes the note of an earlier listing.
    WriteAt(cutNoteColumn, cutNoteRow, PadRightTo(note, cutNoteWidth));

    const int rows = browser.listCount < listingRows ? browser.listCount : listingRows;
    UseListingWindow();
    SetColours(7, 0);
    ClearWindow();
    UseWholeScreen();
    for (int i = 1; i <= rows; ++i)
        DrawListingRow(i + listingTopRow - 1, browser.topIndex + i);
}

void DrawListingRow(int screenRow, int entryIndex)
{
    MoveCursor(listingLeftColumn, screenRow);
    const DirRecord& record = ListingRecord(entryIndex);
    const Text details = EntryDetails(record);
    const int colour = EntryColour(DirAttribute(record));
    SetColours(colour, 0);
    if (entryIndex == HighlightedIndex())
        SetColours(0, colour);

    // "." and ".." have no name part; their dots stand in the name column.
    const Text name = DirName(record);
    // The dot goes with the extension: "README.TXT" splits into "README" and ".TXT". Longer parts
    // are cut to 8 and 4 characters to keep the columns.
    const int dot = ExtensionStart(name);
    Text namePart = name.Slice(1, dot - 1).Slice(1, 8);
    Text extensionPart = name.Slice(dot, name.Length()).Slice(1, 4);
    if (namePart.IsEmpty()) {
        namePart = extensionPart.Slice(1, 8);
        extensionPart = Text();
    }
    Write(Text(" ") + PadRightTo(namePart, 9) + PadRightTo(extensionPart, 4) + details + ' ');
    WriteLine("");
}

int EntryColour(std::uint8_t attribute)
{
    // Later tests overrule earlier ones: a read-only file with the archive bit gets 7, then 1, and
    // a hidden directory ends at 2. The 143 remains only when some bit is set but none of those
    // tested.
    int colour = 143;
    if (attribute == 0)
        colour = 6;
    if ((attribute & attrArchive) != 0)
        colour = 7;
    if ((attribute & attrReadOnly) != 0)
        colour = 1;
    if ((attribute & attrHidden) != 0)
        colour = 4;
    if ((attribute & attrSystem) != 0)
        colour = 4;
    if ((attribute & attrVolumeLabel) != 0)
        colour = 15;
    if ((attribute & attrDirectory) != 0)
        colour = 2;
    return colour;
}

Text EntryDetails(const DirRecord& record)
{
    Text size = "  ";
    if ((DirAttribute(record) & attrDirectory) == 0) {
        // The size is unsigned: a file of 2 GiB or more must not show negative.
        size = Text();
        std::uint32_t rest = DirSize(record);
        do {
            size.Insert(1, static_cast<char>('0' + rest % 10));
            rest /= 10;
        } while (rest != 0);
    }
    const std::uint16_t date = DirDate(record);
    const std::uint16_t time = DirTime(record);
    // Unpacks the DOS date and time words. Date 23143 gives year 45 + 1980 = 2025, month 3 and day
    // 7; time 26784 gives 13:05. The row then reads " 3-07-25  1:05p".
    const int year = 1980 + (date >> 9);
    const int month = (date >> 5) & 0x0F;
    const int day = date & 0x1F;
    int hour = time >> 11;
    const int minute = (time >> 5) & 0x3F;

    bool afternoon = false;
    // To the 12-hour clock: 0 becomes 12a, 12 becomes 12p, 13 becomes 1p.
    if (hour >= 12) {
        hour -= 12;
        afternoon = true;
    }
    if (hour == 0)
        hour = 12;

    Text details = PadLeftTo(size, 10);
    details.Append(' ');
    details.Append(PadLeftTo(ZeroPadded(month, 0), 2));
    details.Append('-');
    details.Append(ZeroPadded(day, 2));
    details.Append('-');
    details.Append(ZeroPadded(year % 100, 2));
    details.Append(PadLeftTo(ZeroPadded(hour, 0), 3));
    details.Append(':');
    details.Append(ZeroPadded(minute, 2));
    details.Append(afternoon ? 'p' : 'a');
    return details;
}

// ---- The bar ----

void MoveHighlightUp()
{
    const int oldTop = browser.topIndex;
    const int oldRow = browser.cursorRow;
    // The caller makes sure there is an entry above. cursorRow changes before the old row is
    // drawn, so that row loses the bar; the loop below shifts topIndex and cursorRow against each
    // other, which leaves HighlightedIndex() unchanged.
    --browser.cursorRow;
    DrawListingRow(oldRow + listingTopRow - 1, oldTop + oldRow);
    while (browser.cursorRow < 1) {
        --browser.topIndex;
        ++browser.cursorRow;
    }
    if (browser.topIndex != oldTop) {
        UseListingWindow();
        MoveCursor(1, 1);
        SetColours(7, 0);
        InsertLine();
        UseWholeScreen();
    }
    DrawListingRow(browser.cursorRow + listingTopRow - 1, HighlightedIndex());
}

void MoveHighlightDown()
{
    const int oldTop = browser.topIndex;
    const int oldRow = browser.cursorRow;
    ++browser.cursorRow;
    DrawListingRow(oldRow + listingTopRow - 1, oldTop + oldRow);
    while (browser.cursorRow > listingRows) {
        ++browser.topIndex;
        --browser.cursorRow;
    }
    if (browser.topIndex != oldTop) {
        UseListingWindow();
        MoveCursor(1, 1);
        SetColours(7, 0);
        // Deleting the window's first line moves the rest up and frees the bottom row for the new
        // entry. The old row was drawn plain beforehand and moves along.
        DeleteLine();
        UseWholeScreen();
    }
    DrawListingRow(browser.cursorRow + listingTopRow - 1, HighlightedIndex());
}

// True means the key belongs to the list, even when the bar is already at the end and nothing
// moves; false leaves the key to the caller.
bool MoveHighlightByKey(const Text& key)
{
    const int current = HighlightedIndex();
    const bool canGoUp = current > 1;
    const bool canGoDown = current < browser.listCount;
    if (IsKey(key, keyUp)) {
        if (canGoUp)
            MoveHighlightUp();
    } else if (IsKey(key, keyDown)) {
        if (canGoDown)
            MoveHighlightDown();
    } else if (IsKey(key, keyHome)) {
        if (canGoUp) {
            ResetBar();
            DrawListing();
        }
    } else if (IsKey(key, keyEnd)) {
        if (canGoDown) {
            browser.cursorRow = browser.listCount;
            browser.topIndex = 0;
            // Each turn takes a row from the bar and adds it to topIndex, so the sum stays
            // listCount: with listingRows + 5 entries topIndex ends at 5 and the bar on the bottom
            // row.
            while (browser.cursorRow > listingRows) {
                --browser.cursorRow;
                ++browser.topIndex;
            }
            DrawListing();
        }
    } else if (IsKey(key, keyPageUp)) {
        const int steps = current - 1 < listingRows ? current - 1 : listingRows;
        for (int i = 1; i <= steps; ++i)
            MoveHighlightUp();
    } else if (IsKey(key, keyPageDown)) {
        const int left = browser.listCount - current;
        const int steps = left < listingRows ? left : listingRows;
        for (int i = 1; i <= steps; ++i)
            MoveHighlightDown();
    } else {
        return false;
    }
    return true;
}

// ---- Header and scroll bar ----

void DrawDirectoryHeader()
{
    SetColours(15, 0);
    WriteAt(2, 2, "Directory of ");
    const Text padded = browser.browseDir + SpaceRun(40);
    // Keeps the end of a long path: one of 50 characters starts at 18 and shows 18 to 50, which is
    // 33. A short path starts at 1, and the added blanks wipe what the previous one left.
    int start = browser.browseDir.Length() - (headerPathWidth - 1);
    if (start < 1)
        start = 1;
    SetColours(14, 0);
    WriteAt(16, 2, padded.Slice(start, start + headerPathWidth - 1));
}

void DrawScrollBar()
{
    SetColours(3, 0);
    WriteAt(2, listingTopRow, Text::Of(arrowUp));
    WriteAt(2, listingBottomRow, Text::Of(arrowDown));
    for (int row = listingTopRow + 1; row <= listingBottomRow - 1; ++row)
        WriteAt(2, row, Text::Of(shade));
}

// ---- Mouse ----

void ClickInListing(Text& key)
{
    const int column = MouseColumn();
    const int row = MouseRow();
    // The button stays down for the next passes; a held arrow steps at a pace
    // a hand can follow.
    const bool onArrow = shared.commandToken == listUpToken || shared.commandToken == listDownToken;
    if (onArrow && HeldStepDue(shared.clickDelay))
        key = KeyTextOf(shared.commandToken == listUpToken ? keyUp : keyDown);

    if (column >= listingLeftColumn && column <= listingLeftColumn + listingRowWidth - 1 && row >= listingTopRow &&
        row <= listingBottomRow && row - listingTopRow < browser.listCount) {
        const int oldTop = browser.topIndex;
        const int oldRow = browser.cursorRow;
        // The row test above keeps clicks off the blank rows of a short listing. topIndex stays,
        // since the entry clicked is already in view.
        browser.cursorRow = row - listingTopRow + 1;
        RedrawBarMove(oldTop, oldRow);
    }
    if (shared.clickDelay > 0)
        DelayMs(shared.clickDelay);
}

// ---- Moving about ----

void EnterDirectory()
{
    const Text name = DirName(ListingRecord(HighlightedIndex()));
    // Drive and name alone, such as "C:GAMES" or "C:..", are taken relative to the drive's current
    // directory, which BrowseTo() has set to the one listed.
    if (BrowseTo(browser.browseDrive + name)) {
        DrawDirectoryHeader();
        ResetBar();
        DrawListing();
    }
}

void SelectDrive()
{
    browser.browseDrive = browser.browseDir.Slice(1, 2);
    SaveScreen(2);
    DrawMessageBox();
    SetColours(142, 1);
    WriteAt(21, 11, " Scanning...                          ");

    bool present[driveCount + 1] = {};
    for (int drive = 1; drive <= driveCount; ++drive)
        present[drive] = DosDiskSize(drive) != -1;

    SetColours(0, 7);
    WriteAt(21, 11, " Select A Drive Letter:               ");
    SetWindow(21, 12, 56, 14);
    MoveCursor(1, 3);
    SetColours(15, 4);
    for (int drive = 1; drive <= driveCount; ++drive) {
        if (!present[drive])
            continue;
        // Each drive takes four columns, a blank and the letter between two guillemets, so the
        // 36-column window holds nine to a row and all 26 fit its three rows.
        SetForeground(0);
        Write(Text(" ") + guillemetOpen);
        SetForeground(15);
        Write(Text::Of(static_cast<char>('A' + drive - 1)));
        SetForeground(0);
        Write(Text::Of(guillemetClose));
    }
    UseWholeScreen();

    char chosen = 0;
    do {
        HideCursor();
        Text key;
        AwaitEvent(key, WhileWaiting::nothing);
        key = UpperText(key);
        bool left = false, middle = false, right = false;
        SplitClick(shared.commandToken, left, middle, right);
        if (IsKey(key, keyEscape))
            shared.commandToken = boxQuitToken;
        // A typed letter is turned into the three-character token that the test below looks for,
        // so keyboard and mouse share one path. Only letters of drives found present are accepted.
        if (key.Length() == 1 && key.At(1) >= 'A' && key.At(1) <= 'Z' && present[key.At(1) - 'A' + 1])
            shared.commandToken = Text::Of(guillemetOpen) + static_cast<char>(key.At(1)) + guillemetClose;
        const Text& token = shared.commandToken;
        if (token.Length() == 3 && token.At(1) == static_cast<std::uint8_t>(guillemetOpen) &&
            token.At(3) == static_cast<std::uint8_t>(guillemetClose)) {
            chosen = static_cast<char>(shared.commandToken.At(2));
            shared.commandToken = boxQuitToken;
        }
    } while (!(shared.commandToken == boxQuitToken));
    shared.commandToken = Text();

    // The box goes first: restoring afterwards would put the old listing back over the new one.
    // chosen is still 0 after Escape, and picking the current drive changes nothing.
    RestoreScreen(2);
    if (chosen != 0 && chosen != static_cast<char>(browser.browseDrive.At(1))) {
        const Text root = Text::Of(chosen) + ":\\";
        if (BrowseTo(root)) {
            DrawDirectoryHeader();
            ResetBar();
            DrawListing();
        }
    }
    // Without this the button that picked the drive could still be down and count as a click in
    // the listing.
    WaitButtonsReleased();
}
