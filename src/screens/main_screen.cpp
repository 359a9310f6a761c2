/*
 * Draws the main screen and keeps it in step with the shared state. DrawMainFrame must run first,
 * because it fills slot 1, which RedrawMainScreen puts back before adding the list, title and
 * catalogue. The highlight functions move entryRow and entryTop, then repaint through
 * DrawEntryLine or DrawEntryList. UpdateClock raises idleSeconds, which IdleBlank compares with
 * its limit. Positions count from the whole screen, so code that narrows the window must widen it
 * again.
 */
#include "screens/main_screen.h"

#include <cassert>
#include <cstring>

#include "console/mouse.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/standard_output.h"
#include "input/text_routines.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "screens/command_tokens.h"
#include "screens/main_layout.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

// One frame row of both panes, columns 1 to 79: the left pane's 53 inner cells
// and the right pane's 22 filled with fill.
Text FrameRow(char leftStart, char leftFill, char leftEnd, char rightStart, char rightFill, char rightEnd)
{
    Text row = Text::Of(leftStart) + RepeatText(Text::Of(leftFill), 53) + leftEnd;
    row.Append(rightStart);
    row.Append(RepeatText(Text::Of(rightFill), 22));
    row.Append(rightEnd);
    return row;
}

Text Decimal(int number)
{
    return ZeroPadded(number, 0);
}

// Entries count from 1; entryTop is how many are scrolled off above the list. With entryTop 5 and
// entryRow 3 the current entry is 8.
int CurrentEntry()
{
    return shared.entryRow + shared.entryTop;
}

void ScrollListArea(bool down)
{
    // The window keeps the scroll off the frame and makes (1, 1) the list's top left cell. The
    // caller selects colour 10 first, for the blank line that comes in.
    SetWindow(listWindowLeft, listTopRow, listWindowRight, listBottomRow);
    MoveCursor(1, 1);
    if (down)
        InsertLine();
    else
        DeleteLine();
    SetWindow(1, 1, 80, 25);
}

// Without any menu the empty list would leave a newcomer guessing: its free rows
// tell how the first menu is made.
void DrawFirstMenuHint()
{
    static constexpr const char* lines[] = {
        "No menus here yet. To make the first one:", "",
        "  F3        enters editing mode,",          "  F3 again  opens the editing panel,",
        "  F4 there  asks for the new menu's name.",
    };
    int row = firstMenuHintRow;
    for (const char* line : lines)
        WriteAt(listFirstColumn + 1, row++, line);
}

// One space and nine cells of name make ten, the distance from column 59 to column 69.
Text CatalogueSlotText(int slot)
{
    return Text(" ") + PadRightTo(shared.menuNames[slot + shared.catalogueTop], 9);
}

}   // namespace

void WriteAt(int column, int row, const Text& text)
{
    MoveCursor(column, row);
    Write(text);
}

// ---- Screen slots ----

void SaveScreen(int slot)
{
    std::memcpy(shared.screenSlots[slot].bytes, MemoryAt(colourTextSegment, 0), screenSlotBytes);
}

void RestoreScreen(int slot)
{
    std::memcpy(MemoryAt(colourTextSegment, 0), shared.screenSlots[slot].bytes, screenSlotBytes);
}

// ---- Frame and full redraw ----

void DrawMainFrame()
{
    SetVideoMode(3);
    SelectColour(1);
    // The frame rows end at column 79, so column 80 keeps the colour cleared here.
    ClearWindow();

    SelectColour(2);
    const Text plainRow = FrameRow(lineV, ' ', lineV, lineV, ' ', lineV);
    for (int row = 1; row <= 25; ++row) {
        MoveCursor(1, row);
        // The panes divide at different rows: the right one closes its title box at row 3 and
        // opens a second box at row 4.
        switch (row) {
        case 1: Write(FrameRow(cornerTL, lineH, cornerTR, cornerTL, lineH, cornerTR)); break;
        case 3: Write(FrameRow(teeLeft, lineH, teeRight, cornerBL, lineH, cornerBR)); break;
        case 4: Write(FrameRow(lineV, ' ', lineV, cornerTL, lineH, cornerTR)); break;
        case 7: Write(FrameRow(lineV, ' ', lineV, teeLeft, lineH, teeRight)); break;
        case 23: Write(FrameRow(lineV, lineH, lineV, teeLeft, lineH, teeRight)); break;
        case 25: Write(FrameRow(cornerBL, lineH, cornerBR, cornerBL, lineH, cornerBR)); break;
        default: Write(plainRow); break;
        }
    }

    SelectColour(0);
    WriteAt(productTitleColumn, titleRow, " Quintelbrookery #7.2 ");
    SelectColour(4);
    WriteAt(titleLabelColumn, titleRow, "Menu Title:  ");
    SelectColour(5);
    // The spaces end the word a click reads; without the first one the frame in column 1 would
    // join the label and the token would not match.
    WriteAt(executeButtonColumn, buttonRow, Text(" ") + executeToken + ' ');
    SelectColour(12);
    WriteAt(helpButtonColumn, buttonRow, Text(" ") + helpToken + ' ');
    WriteAt(searchButtonColumn, buttonRow, Text(" ") + searchToken + ' ');
    WriteAt(editButtonColumn, buttonRow, Text(" ") + editToken + ' ');
    SelectColour(5);
    WriteAt(quitButtonColumn, buttonRow, Text(" ") + quitToken + ' ');
    SelectColour(8);
    WriteAt(clockColumn, catalogueHeadingRow, " Availible Menus:     ");
    SelectColour(6);
    // These arrows touch the frame on purpose: listUpToken and listDownToken include its glyph.
    WriteAt(leftScrollBarColumn, listTopRow, Text::Of(arrowUp));
    WriteAt(leftScrollBarColumn, listBottomRow, Text::Of(arrowDown));
    SelectColour(7);
    WriteAt(rightScrollBarColumn, rightScrollBarTopRow, Text::Of(arrowUp));
    WriteAt(rightScrollBarColumn, rightScrollBarBottomRow, Text::Of(arrowDown));
    SelectColour(6);
    for (int row = listTopRow + 1; row < listBottomRow; ++row)
        WriteAt(leftScrollBarColumn, row, Text::Of(shade));
    SelectColour(7);
    for (int row = rightScrollBarTopRow + 1; row < rightScrollBarBottomRow; ++row)
        WriteAt(rightScrollBarColumn, row, Text::Of(shade));

    // Saved before any list, title or clock text is written, so restoring slot 1 also wipes the
    // old ones.
    SaveScreen(1);
}

void RedrawMainScreen()
{
    RestoreScreen(1);
    // Slot 1 holds no clock. With the old date still remembered, UpdateClock would leave the date
    // row blank until the date changed.
    shared.lastTimeText = Text();
    shared.lastDateText = Text();
    DrawEntryList();

    SelectColour(11);
    WriteAt(titleColumn, titleRow, shared.menuTitle.Slice(1, titleWidth));

    SelectColour(9);
    const int slots = shared.menuCount < catalogueSlots ? shared.menuCount : catalogueSlots;
    for (int slot = 1; slot <= slots; ++slot) {
        MoveCursor(CatalogueSlotColumn(slot), CatalogueSlotRow(slot));
        if (slot == shared.catalogueRow)
            SelectExchangedColour(9);
        Write(CatalogueSlotText(slot));
        if (slot == shared.catalogueRow)
            SelectColour(9);
    }
}

// ---- Entry list ----

void DrawEntryLine(int n)
{
    // Entry n must be among the rows in view: with entryTop 5, entry 8 is list row 3 and screen
    // row 6.
    const bool current = n == CurrentEntry();
    MoveCursor(listFirstColumn, ListScreenRow(n - shared.entryTop));
    if (current)
        SelectExchangedColour(10);
    Write(PadLeftTo(Decimal(n), 3) + '-');
    // Only the foreground changes, so the tag mark keeps the highlight's background; the full
    // colour pair is selected again for the description.
    SetForeground(shared.colourScheme[12].foreground);
    Write(Text::Of(shared.tagged[n] ? tagMark : ' '));
    if (current)
        SelectExchangedColour(10);
    else
        SelectColour(10);
    Write(Description(shared.entries[n]));
    SelectColour(10);
}

void DrawEntryList()
{
    SelectColour(10);
    SetWindow(listWindowLeft, listTopRow, listWindowRight, listBottomRow);
    ClearWindow();
    SetWindow(1, 1, 80, 25);
    int last = shared.entryTop + entryListRows;
    if (last > shared.entryCount)
        last = shared.entryCount;
    for (int n = shared.entryTop + 1; n <= last; ++n)
        DrawEntryLine(n);
    if (shared.menuCount == 0 && shared.entryCount == 0)
        DrawFirstMenuHint();
}

// entryRow changes first, so the old line is redrawn without highlight while entryTop still places
// it. From entryTop 5, entryRow 1, entry 6 is redrawn, the list scrolls, and entry 5 appears with
// entryTop 4, entryRow 1.
void EntryUp()
{
    if (CurrentEntry() <= 1)
        return;
    shared.entryRow -= 1;
    SelectColour(10);
    DrawEntryLine(CurrentEntry() + 1);
    if (shared.entryRow < 1) {
        ScrollListArea(true);
        shared.entryRow = 1;
        shared.entryTop -= 1;
    }
    DrawEntryLine(CurrentEntry());
}

void EntryDown()
{
    if (CurrentEntry() >= shared.entryCount)
        return;
    shared.entryRow += 1;
    SelectColour(10);
    DrawEntryLine(CurrentEntry() - 1);
    // Past row 19 the list scrolls and entryTop takes over the extra step, so the current entry's
    // number stays the same.
    if (shared.entryRow > entryListRows) {
        ScrollListArea(false);
        shared.entryRow = entryListRows;
        shared.entryTop += 1;
    }
    DrawEntryLine(CurrentEntry());
}

void EntryPageUp()
{
    // Single steps stop by themselves at the first entry: a page up from entry 8 ends on 1.
    for (int i = 1; i <= entryListRows; ++i)
        EntryUp();
}

void EntryPageDown()
{
    for (int i = 1; i <= entryListRows; ++i)
        EntryDown();
}

void EntryHome()
{
    shared.entryRow = 1;
    shared.entryTop = 0;
    DrawEntryList();
}

void EntryEnd()
{
    shared.entryRow = shared.entryCount;
    shared.entryTop = 0;
    // Moves the excess from entryRow to entryTop with their sum unchanged: 25 entries give
    // entryRow 19 and entryTop 6.
    while (shared.entryRow > entryListRows) {
        shared.entryRow -= 1;
        shared.entryTop += 1;
    }
    DrawEntryList();
}

// ---- Clock ----

void UpdateClock()
{
    const Text time = TimeText();
    // Waiting loops call this on every pass; comparing texts limits the drawing to once a second.
    if (time == shared.lastTimeText)
        return;
    shared.idleSeconds += 1;
    SelectColour(3);
    shared.lastTimeText = time;
    WriteAt(clockColumn, timeRow, PadLeftTo(time, 19) + "   ");
    const Text date = DateText();
    if (date == shared.lastDateText)
        return;
    shared.lastDateText = date;
    WriteAt(clockColumn, dateRow, PadLeftTo(date, 19) + "   ");
}

Text TimeTextOf(int hour, int minute, int second)
{
    // The suffix is chosen before the hour is folded to 12: 0 gives 12 am, 12 stays 12 pm, 15
    // gives 3 pm.
    const char* suffix = hour > 11 ? "pm" : "am";
    if (hour > 12)
        hour -= 12;
    if (hour == 0)
        hour = 12;
    return PadLeftTo(Decimal(hour), 2) + ':' + ZeroPadded(minute, 2) + ':' + ZeroPadded(second, 2) + ' ' + suffix;
}

Text DateTextOf(int year, int month, int day, int dayOfWeek)
{
    static constexpr const char* dayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* monthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    assert(dayOfWeek >= 0 && dayOfWeek <= 6 && month >= 1 && month <= 12 && "clock outside its range");
    // Padding the day to three cells also supplies the space after the month.
    return Text(dayNames[dayOfWeek]) + ' ' + monthNames[month] + PadLeftTo(Decimal(day), 3) + ", " + Decimal(year);
}

Text TimeText()
{
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    DosGetTime(hour, minute, second, hundredths);
    return TimeTextOf(hour, minute, second);
}

Text DateText()
{
    int year = 0, month = 0, day = 0, dayOfWeek = 0;
    DosGetDate(year, month, day, dayOfWeek);
    return DateTextOf(year, month, day, dayOfWeek);
}

// ---- Collapse ----

void CollapseScreen()
{
    SetForeground(7);
    SetBackground(0);
    // Each step drops rows 13 and 14, then pushes the upper half down one, so both halves close in
    // by a row. The original row 1 goes at step 13, so 14 steps clear everything.
    for (int step = 1; step <= 14; ++step) {
        MoveCursor(1, 13);
        DeleteLine();
        DeleteLine();
        MoveCursor(1, 1);
        InsertLine();
        shared.pointer.lastCol = 0;
        shared.pointer.lastRow = 0;
    }
}

void IdleBlank()
{
    if (shared.idleSeconds < idleBlankSeconds)
        return;
    ErasePointer(shared.pointer);
    CollapseScreen();
    // The button is only tested here, so one still held can be seen by the next TrackMouse.
    while (ReadKeyText().IsEmpty() && !LeftButtonDown()) {
    }
    RestoreScreen(1);
    RedrawMainScreen();
    // Without this the next pass of the waiting loop would blank the screen again at once.
    shared.idleSeconds = 0;
}
