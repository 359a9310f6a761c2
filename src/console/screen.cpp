#include "console/screen.h"

#include <cstring>

#include "console/keyboard.h"
#include "console/mouse_driver.h"
#include "dos/standard_output.h"
#include "machine/machine.h"
#include "machine/text.h"

// ---- Video BIOS helpers ----

static std::uint16_t CellOffset(int column, int row)
{
    // Each cell takes two bytes: with 80 columns, column 5 of row 2 is 2 * 160 + 10 = 330 bytes
    // into the page.
    return static_cast<std::uint16_t>(console.pageOffset + row * console.rowBytes + 2 * column);
}

// Row in the high byte and column in the low one is the layout the video BIOS expects in CX and
// DX.
static std::uint16_t PackCell(CellPosition cell)
{
    return HighLow(cell.row, cell.column);
}

static void SyncHardwareCursor()
{
    Registers r;
    r.ax = 0x0200;
    r.bx = HighLow(console.activePage, 0);
    r.dx = PackCell(console.cursorPos);
    Interrupt(0x10, r);
}

static int WindowWidth()
{
    return console.windowBottomRight.column - console.windowTopLeft.column + 1;
}

static int WindowHeight()
{
    return console.windowBottomRight.row - console.windowTopLeft.row + 1;
}

// ---- Video state ----

void DetectVideoState()
{
    const std::uint8_t modeByte = PeekByte(biosDataSegment, bdaVideoMode);
    const std::uint8_t charHeight = static_cast<std::uint8_t>(PeekWord(biosDataSegment, bdaCharHeight));
    // The mode number is the low byte and the character height the high one, so code that tests
    // the mode must mask with FFh.
    console.videoMode = HighLow(charHeight, modeByte);
    console.directScreen = modeByte <= 3 || modeByte == 7;
    console.videoSegment = modeByte == 7 ? monoTextSegment : colourTextSegment;

    console.pageOffset = PeekWord(biosDataSegment, bdaPageOffset);
    console.activePage = PeekByte(biosDataSegment, bdaActivePage);
    const int columns = PeekWord(biosDataSegment, bdaColumns);
    const int rows = PeekByte(biosDataSegment, bdaRowsMinusOne) + 1;
    console.rowBytes = static_cast<std::uint16_t>(2 * columns);
    console.screenMax = {static_cast<std::uint8_t>(columns - 1), static_cast<std::uint8_t>(rows - 1)};

    // Start in whatever colour the screen already shows in its last cell.
    if (console.directScreen) {
        // The page's last byte is the attribute of its bottom-right cell: 25 rows of 160 bytes
        // give offset 3999. The page offset and row width must be set before this.
        const std::uint16_t lastAttr = static_cast<std::uint16_t>(rows * console.rowBytes + console.pageOffset - 1);
        console.currentAttr = PeekByte(console.videoSegment, lastAttr);
    } else {
        console.currentAttr = 0x07;
    }

    console.windowTopLeft = {0, 0};
    console.windowBottomRight = console.screenMax;

    Registers r;
    r.ax = 0x0300;
    r.bx = HighLow(console.activePage, 0);
    Interrupt(0x10, r);
    // The BIOS returns the row in DH and the column in DL, so output continues where the cursor
    // already stood.
    console.cursorPos = {r.dl(), r.dh()};

    ChooseMouseShift(modeByte);
    if (console.mouseWanted) {
        ResetMouseDriver();
        if (console.mousePresent)
            ShowDriverPointer();
    }
}

void SetVideoMode(int mode)
{
    Registers r;
    // The cast leaves AH zero, which selects the set-mode function, and passes just the low byte
    // of mode.
    r.ax = static_cast<std::uint8_t>(mode);
    Interrupt(0x10, r);
    // A mode change can alter the screen size and page layout, so everything is read again. This
    // also brings back the whole-screen window and drops any smaller one.
    DetectVideoState();
}

// ---- Window and cursor ----

void SetWindow(int x1, int y1, int x2, int y2)
{
    // Corners are whole-screen cells counted from 1 and may come in either order. A coordinate of
    // 0 becomes -1 and is refused below.
    int left = (x1 & 0xFF) - 1;
    int top = (y1 & 0xFF) - 1;
    int right = (x2 & 0xFF) - 1;
    int bottom = (y2 & 0xFF) - 1;
    if (left > right) {
        const int t = left;
        left = right;
        right = t;
    }
    if (top > bottom) {
        const int t = top;
        top = bottom;
        bottom = t;
    }
    // A window that does not fit is ignored: the old window and the cursor stay as they were.
    if (left < 0 || top < 0 || right > console.screenMax.column || bottom > console.screenMax.row)
        return;
    console.windowTopLeft = {static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(top)};
    console.windowBottomRight = {static_cast<std::uint8_t>(right), static_cast<std::uint8_t>(bottom)};
    console.cursorPos = console.windowTopLeft;
    SyncHardwareCursor();
}

// Wraps a value into first..first + size - 1, as repeated adding or subtracting of
// size would.
static int WrapInto(int value, int first, int size)
{
    // The remainder of a negative number is negative in C++, hence the correction: -1 in a range
    // of 80 from 0 gives -1, then 79.
    int offset = (value - first) % size;
    if (offset < 0)
        offset += size;
    return first + offset;
}

// Coordinates count from 1 inside the window and wrap at its edges: in an 80-column window x = 0
// lands in the last column and x = 81 in the first.
static void PlaceCursor(int x, int y)
{
    const int column = (x & 0xFF) - 1 + console.windowTopLeft.column;
    const int row = (y & 0xFF) - 1 + console.windowTopLeft.row;
    console.cursorPos.column = static_cast<std::uint8_t>(WrapInto(column, console.windowTopLeft.column, WindowWidth()));
    console.cursorPos.row = static_cast<std::uint8_t>(WrapInto(row, console.windowTopLeft.row, WindowHeight()));
}

void MoveCursor(int x, int y)
{
    PlaceCursor(x, y);
    SyncHardwareCursor();
}

int CursorX()
{
    return static_cast<std::uint8_t>(console.cursorPos.column - console.windowTopLeft.column + 1);
}

int CursorY()
{
    return static_cast<std::uint8_t>(console.cursorPos.row - console.windowTopLeft.row + 1);
}

// ---- Clearing and scrolling ----

void FillBlock(CellPosition topLeft, CellPosition bottomRight)
{
    if (!console.directScreen) {
        Registers r;
        // Function 06h with a line count of 0 blanks the whole block instead of scrolling it,
        // using the attribute in BH.
        r.ax = 0x0600;
        r.bx = HighLow(console.currentAttr, 0);
        r.cx = PackCell(topLeft);
        r.dx = PackCell(bottomRight);
        Interrupt(0x10, r);
        return;
    }
    const std::uint16_t blank = HighLow(console.currentAttr, 0x20);
    for (int row = topLeft.row; row <= bottomRight.row; ++row)
        for (int column = topLeft.column; column <= bottomRight.column; ++column)
            PokeWord(console.videoSegment, CellOffset(column, row), blank);
}

void ClearWindow()
{
    console.cursorPos = console.windowTopLeft;
    FillBlock(console.windowTopLeft, console.windowBottomRight);
    SyncHardwareCursor();
}

void ClearToLineEnd()
{
    FillBlock(console.cursorPos, {console.windowBottomRight.column, console.cursorPos.row});
    SyncHardwareCursor();
}

static void CopyRow(int fromRow, int toRow)
{
    const int left = console.windowTopLeft.column;
    // Copies just the window's columns, so text to its left and right does not move.
    std::memmove(MemoryAt(console.videoSegment, CellOffset(left, toRow)),
                 MemoryAt(console.videoSegment, CellOffset(left, fromRow)),
                 static_cast<std::size_t>(2 * WindowWidth()));
}

static void BlankRow(int row)
{
    FillBlock({console.windowTopLeft.column, static_cast<std::uint8_t>(row)},
              {console.windowBottomRight.column, static_cast<std::uint8_t>(row)});
}

static void ScrollRegion(std::uint8_t function)
{
    Registers r;
    r.ax = HighLow(function, 1);
    r.bx = HighLow(console.currentAttr, 0);
    // The region runs from the cursor's row to the window's bottom. Function 07h moves it down and
    // 06h up, by one row.
    r.cx = HighLow(console.cursorPos.row, console.windowTopLeft.column);
    r.dx = PackCell(console.windowBottomRight);
    Interrupt(0x10, r);
}

static void InsertRow()
{
    const int cursorRow = console.cursorPos.row;
    const int bottom = console.windowBottomRight.row;
    if (!console.directScreen) {
        ScrollRegion(0x07);
        return;
    }
    // Goes from the bottom up, so each row is copied before it is overwritten. The window's last
    // row is lost.
    for (int row = bottom - 1; row >= cursorRow; --row)
        CopyRow(row, row + 1);
    BlankRow(cursorRow);
}

static void DeleteRow()
{
    const int cursorRow = console.cursorPos.row;
    const int bottom = console.windowBottomRight.row;
    if (!console.directScreen) {
        ScrollRegion(0x06);
        return;
    }
    // Goes from the top down for the same reason as InsertRow goes up: row - 1 has already been
    // copied or is the one being deleted.
    for (int row = cursorRow + 1; row <= bottom; ++row)
        CopyRow(row, row - 1);
    BlankRow(bottom);
}

void InsertLine()
{
    InsertRow();
    SyncHardwareCursor();
}

void DeleteLine()
{
    DeleteRow();
    SyncHardwareCursor();
}

// ---- Colours ----

void SetForeground(int colour)
{
    const int c = colour & 0xFF;
    // Any bit above the low four turns blink on, and the background is kept: colour 142 over
    // attribute 17h gives 9Eh.
    console.currentAttr =
        static_cast<std::uint8_t>((console.currentAttr & 0x70) | (c & 0x0F) | ((c & 0xF0) != 0 ? 0x80 : 0));
}

void SetBackground(int colour)
{
    // Keeps blink and foreground. Three bits are left for the background, so colour 9 comes out as
    // 1.
    console.currentAttr = static_cast<std::uint8_t>((console.currentAttr & 0x8F) | ((colour & 0x07) << 4));
}

// ---- Writing ----
// The quiet forms leave the hardware cursor alone, so a delivery of many bytes moves
// it once at the end rather than once per byte.

static void ScrollOrAdvanceRow(bool toLeftColumn)
{
    if (toLeftColumn)
        console.cursorPos.column = console.windowTopLeft.column;
    if (console.cursorPos.row + 1 > console.windowBottomRight.row) {
        // DeleteRow takes its row from the cursor, so the cursor goes to the window's top to
        // scroll all of it and then down to the emptied bottom row.
        console.cursorPos = console.windowTopLeft;
        DeleteRow();
        console.cursorPos.row = console.windowBottomRight.row;
    } else {
        ++console.cursorPos.row;
    }
}

static void QuietNewLine()
{
    ScrollOrAdvanceRow(true);
}

static void QuietLineFeed()
{
    ScrollOrAdvanceRow(false);
}

static void PutByte(std::uint8_t byte)
{
    if (console.directScreen) {
        PokeWord(console.videoSegment, CellOffset(console.cursorPos.column, console.cursorPos.row),
                 HighLow(console.currentAttr, byte));
    } else {
        // BIOS function 09h writes at the hardware cursor and does not advance it, so the cursor
        // must be brought up to date before each character.
        SyncHardwareCursor();
        Registers r;
        r.ax = HighLow(0x09, byte);
        r.bx = HighLow(console.activePage, console.currentAttr);
        r.cx = 1;
        Interrupt(0x10, r);
    }
    // The wrap is immediate: the bottom-right cell scrolls the window at once.
    if (console.cursorPos.column + 1 > console.windowBottomRight.column)
        QuietNewLine();
    else
        ++console.cursorPos.column;
}

// Control bytes are drawn as characters here, since each byte goes straight to PutByte;
// ConsoleDevice is the one that acts on them.
void PutString(const Text& text)
{
    if (text.IsEmpty())
        return;
    for (int i = 1; i <= text.Length(); ++i)
        PutByte(text.At(i));
    SyncHardwareCursor();
}

void NewLine()
{
    QuietNewLine();
    SyncHardwareCursor();
}

void LineFeed()
{
    QuietLineFeed();
    SyncHardwareCursor();
}

void ConsoleDevice(const char* bytes, int count)
{
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[i]);
        // A line feed alone does not return to the left edge; the carriage return does that.
        // Backspace moves the cursor without erasing the character.
        if (byte == 0x0A)
            QuietLineFeed();
        else if (byte == 0x0D)
            PlaceCursor(1, CursorY());
        else if (byte == 0x08)
            PlaceCursor(CursorX() - 1, CursorY());   // column 1 wraps to the last column
        else
            PutByte(byte);
    }
    SyncHardwareCursor();
}

// ---- Start and end ----

// Runs from the exit chain at every program end, fatal ones included, so the host
// gets its keyboard vector and standard output back before anything else is printed.
static void ShutDownConsoleLayer()
{
    SetExitProcedure(console.savedExitProcedure);
    // Resets the mouse driver without testing mousePresent, because TakeOverMouse clears that flag
    // even when a driver is there.
    Registers r;
    r.ax = 0x0000;
    Interrupt(0x33, r);
    RestoreKeyboardVector();
    BindStandardOutput(nullptr);
    EmptyKeyQueue();
}

// The order matters. The hook chooses its BIOS calls by enhancedKeyboard, so that is read first.
// The old vector is saved before the hook goes in; saved afterwards, it would be KeyboardHook
// itself, which would then call itself without end. mouseWanted must be set before
// DetectVideoState, which otherwise skips the mouse driver.
void StartConsoleLayer()
{
    EmptyKeyQueue();
    keyboard.scanCodePending = false;
    ReadEnhancedKeyboard();
    SaveKeyboardVector();
    console.savedExitProcedure = GetExitProcedure();
    SetExitProcedure(ShutDownConsoleLayer);
    InstallKeyboardHook();
    BindStandardOutput(ConsoleDevice);
    console.mouseWanted = true;
    DetectVideoState();
}
