/*
 * Draws the main screen in 80 by 25 text mode and keeps its entry list, clock and catalogue pane
 * in step with the state in shared. DrawMainFrame has to run first, because it stores the bare
 * frame in screen slot 1 and RedrawMainScreen builds on that image. The highlighted entry is held
 * as a row inside the list plus a scroll offset; the movement functions change both and repaint
 * only the lines concerned, or the whole list after a jump. UpdateClock is meant to be called
 * repeatedly and writes only when the time text has changed.
 */
#include "shell/main_screen.h"

#include <cassert>
#include <cstring>

#include "console/mouse.h"
#include "console/screen.h"
#include "input/text_routines.h"
#include "menus/menu_file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/standard_output.h"
#include "platform/text.h"
#include "shell/shared_state.h"
#include "shell/startup.h"

namespace
{

constexpr char lineH = '\xCD';         // ═
constexpr char lineV = '\xBA';         // ║
constexpr char cornerTL = '\xC9';      // ╔
constexpr char cornerTR = '\xBB';      // ╗
constexpr char cornerBL = '\xC8';      // ╚
constexpr char cornerBR = '\xBC';      // ╝
constexpr char teeLeft = '\xCC';       // ╠
constexpr char teeRight = '\xB9';      // ╣
constexpr char shade = '\xB0';         // ░
constexpr char arrowUp = '\x18';
constexpr char arrowDown = '\x19';
constexpr char tagMark = '\x04';

constexpr int listTopRow = 4;
constexpr int listBottomRow = 22;

void WriteAt(int column, int row, const Text& text)
{
    MoveCursor(column, row);
    Write(text);
}

// One frame row of both panes, columns 1 to 79: the left pane's 53 inner cells
// and the right pane's 22 filled with fill.
Text FrameRow(char leftStart, char leftFill, char leftEnd, char rightStart, char rightFill,
              char rightEnd)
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

// entryRow counts from 1 inside the list area and entryTop is the number of entries scrolled off
// above it: row 3 with top 10 is entry 13.
int CurrentEntry()
{
    return shared.entryRow + shared.entryTop;
}

void ScrollListArea(bool down)
{
    // The window limits the line insert or delete to columns 3 to 54, so the scroll bar in column
    // 2 and the frame stay put. Positions are relative to it, hence 1, 1 for its top left cell.
    SetWindow(3, listTopRow, 54, listBottomRow);
    MoveCursor(1, 1);
    if (down)
        InsertLine();
    else
        DeleteLine();
    // The full window must come back, since the other drawing code uses whole-screen positions.
    SetWindow(1, 1, 80, 25);
}

// A name of up to nine characters gives ten cells, so the two catalogue columns starting at 59 and
// 69 fill up to column 78, just short of the frame.
Text CatalogueSlotText(int slot)
{
    return Text(" ") + PadRightTo(shared.menuNames[slot + shared.catalogueTop], 9);
}

} // namespace

// ---- Screen slots ----

void SaveScreen(int slot)
{
    std::memcpy(shared.screenSlots[slot].bytes, MemoryAt(colourTextSegment, 0), screenSlotBytes);
}

// Brings back the cells only; whoever writes next selects colour and cursor position anew.
void RestoreScreen(int slot)
{
    std::memcpy(MemoryAt(colourTextSegment, 0), shared.screenSlots[slot].bytes, screenSlotBytes);
}

// ---- Frame and full redraw ----

void DrawMainFrame()
{
    SetVideoMode(3);
    SelectColour(1);
    ClearWindow();

    SelectColour(2);
    const Text plainRow = FrameRow(lineV, ' ', lineV, lineV, ' ', lineV);
    for (int row = 1; row <= 25; ++row)
    {
        MoveCursor(1, row);
        switch (row)
        {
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
    WriteAt(57, 2, " Quintelbrookery #7.2 ");
    SelectColour(4);
    WriteAt(3, 2, "Menu Title:  ");
    SelectColour(5);
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \xAF escape.
    WriteAt(2, 24, " \xAF" "Execute\xAE ");
    SelectColour(12);
    WriteAt(15, 24, " \xAF" "Help\xAE ");
    WriteAt(25, 24, " \xAFSearch\xAE ");
    WriteAt(37, 24, " \xAF" "Edit\xAE ");
    SelectColour(5);
    WriteAt(47, 24, " \xAFQuit\xAE ");
    SelectColour(8);
    WriteAt(57, 8, " Availible Menus:     ");
    SelectColour(6);
    WriteAt(2, 4, Text::Of(arrowUp));
    WriteAt(2, 22, Text::Of(arrowDown));
    SelectColour(7);
    WriteAt(57, 10, Text::Of(arrowUp));
    WriteAt(57, 22, Text::Of(arrowDown));
    SelectColour(6);
    for (int row = 5; row <= 21; ++row)
        WriteAt(2, row, Text::Of(shade));
    SelectColour(7);
    for (int row = 11; row <= 21; ++row)
        WriteAt(57, row, Text::Of(shade));

    // Saved before any title, entry, menu name or clock text is written, so a later restore starts
    // from an empty frame.
    SaveScreen(1);
}

void RedrawMainScreen()
{
    RestoreScreen(1);
    // The restored frame has no clock text. Emptying both remembered texts makes the next
    // UpdateClock write time and date again, even within the same second.
    shared.lastTimeText = Text();
    shared.lastDateText = Text();
    DrawEntryList();

    SelectColour(11);
    // Starting at column 16, 38 characters end at column 53, inside the left pane.
    WriteAt(16, 2, shared.menuTitle.Slice(1, 38));

    SelectColour(9);
    const int slots = shared.menuCount < catalogueSlots ? shared.menuCount : catalogueSlots;
    for (int slot = 1; slot <= slots; ++slot)
    {
        // Slots 1 to 12 fill rows 10 to 21 of the first column; slot 13 starts the second at row
        // 10 again.
        if (slot <= 12)
            MoveCursor(59, slot + 9);
        else
            MoveCursor(69, slot - 3);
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
    // Expects colour 10 to be selected already, as a line that is not current writes its number
    // without choosing a colour. The function leaves colour 10 behind for the next line.
    const bool current = n == CurrentEntry();
    MoveCursor(4, n - shared.entryTop + 3);
    if (current)
        SelectExchangedColour(10);
    Write(PadLeftTo(Decimal(n), 3) + '-');
    SetForeground(shared.colourScheme[12].foreground);
    Write(Text::Of(shared.tagged[n] ? tagMark : ' '));
    // The tag cell changed the foreground, so the line's colours are selected again before the
    // description.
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
    SetWindow(3, listTopRow, 54, listBottomRow);
    ClearWindow();
    SetWindow(1, 1, 80, 25);
    // The last page may be short: drawing stops at entryCount, and an empty list is just cleared.
    int last = shared.entryTop + entryListRows;
    if (last > shared.entryCount)
        last = shared.entryCount;
    for (int n = shared.entryTop + 1; n <= last; ++n)
        DrawEntryLine(n);
}

void EntryUp()
{
    if (CurrentEntry() <= 1)
        return;
    // The highlight moves in the state first, so the old line is redrawn as not current. That
    // happens before any scrolling, while entryTop still maps it to its old screen row.
    shared.entryRow -= 1;
    SelectColour(10);
    DrawEntryLine(CurrentEntry() + 1);
    if (shared.entryRow < 1)
    {
        // With top 5 and row 1, entry 6 is current; the step up gives row 0, entry 5. After the
        // scroll, row 1 with top 4 is still entry 5, now drawn on the freed top line.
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
    if (shared.entryRow > entryListRows)
    {
        // Row and top change by one in opposite directions, so the current entry stays the same
        // and lands on the line freed at the bottom.
        ScrollListArea(false);
        shared.entryRow = entryListRows;
        shared.entryTop += 1;
    }
    DrawEntryLine(CurrentEntry());
}

// Single steps keep the scrolling and the stop at entry 1 in one place; once there, the remaining
// calls return at once.
void EntryPageUp()
{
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
    // Each pass keeps the sum of row and top, so the last entry stays current while it is brought
    // into the bottom row. A list that fits keeps top 0.
    while (shared.entryRow > entryListRows)
    {
        shared.entryRow -= 1;
        shared.entryTop += 1;
    }
    DrawEntryList();
}

// ---- Clock ----

void UpdateClock()
{
    const Text time = TimeText();
    if (time == shared.lastTimeText)
        return;
    // Counts changes of the time text, not elapsed time: a gap of several seconds between two
    // calls adds just one.
    shared.idleSeconds += 1;
    SelectColour(3);
    shared.lastTimeText = time;
    WriteAt(57, 5, PadLeftTo(time, 19) + "   ");
    // The date is looked at only after the time has changed, which still catches midnight.
    const Text date = DateText();
    if (date == shared.lastDateText)
        return;
    shared.lastDateText = date;
    WriteAt(57, 6, PadLeftTo(date, 19) + "   ");
}

Text TimeTextOf(int hour, int minute, int second)
{
    // The suffix is chosen before the hour is reduced: 13 becomes 1 pm, 12 stays 12 pm and 0
    // becomes 12 am.
    const char* suffix = hour > 11 ? "pm" : "am";
    if (hour > 12)
        hour -= 12;
    if (hour == 0)
        hour = 12;
    return PadLeftTo(Decimal(hour), 2) + ':' + ZeroPadded(minute, 2) + ':' + ZeroPadded(second, 2) +
           ' ' + suffix;
}

Text DateTextOf(int year, int month, int day, int dayOfWeek)
{
    static constexpr const char* dayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* monthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Both values index the name tables directly; the empty first month name lets January be 1.
    assert(dayOfWeek >= 0 && dayOfWeek <= 6 && month >= 1 && month <= 12 && "clock outside its range");
    return Text(dayNames[dayOfWeek]) + ' ' + monthNames[month] + PadLeftTo(Decimal(day), 3) + ", " +
           Decimal(year);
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
    // Each step removes two lines in the middle and adds one at the top, so the upper part slides
    // down a row and the lower part up a row. Row 1 reaches row 13 after 12 steps and goes in the
    // 13th; row 25 goes in the 12th.
    for (int step = 1; step <= 14; ++step)
    {
        MoveCursor(1, 13);
        DeleteLine();
        DeleteLine();
        MoveCursor(1, 1);
        InsertLine();
        shared.pointer.lastCol = 0;
        shared.pointer.lastRow = 0;
    }
}
