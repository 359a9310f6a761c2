#include "console/mouse.h"

#include "console/mouse_driver.h"
#include "console/screen.h"
#include "console/sound.h"
#include "dos/standard_output.h"
#include "machine/machine.h"
#include "machine/text.h"

// Column 80 is kept out because a character written there wraps the cursor, and in the bottom row
// scrolls the window.
static std::int16_t ClampCell(std::int16_t value)
{
    if (value < 1)
        return 1;
    if (value > 79)
        return 79;
    return value;
}

static void ForgetHeldStep()
{
    console.heldStepTaken = false;
    console.heldStepRepeats = false;
}

static bool AnyButtonDown()
{
    std::int16_t col = 0;
    std::int16_t row = 0;
    std::int16_t buttons = 0;
    ReadMouse(col, row, buttons);
    return buttons != 0;
}

void TrackMouse(PointerState& pointer, Text& click)
{
    // Drawing and erasing the pointer move the text cursor, so its place is kept here and put back
    // at the end.
    const int cursorX = CursorX();
    const int cursorY = CursorY();
    std::int16_t col = 0;
    std::int16_t row = 0;
    std::int16_t buttons = 0;
    ReadMouse(col, row, buttons);
    col = ClampCell(col);
    row = ClampCell(row);

    // The new pointer is drawn before the old one is erased.
    if (col != pointer.lastCol || row != pointer.lastRow) {
        MoveCursor(col, row);
        // The attribute must be read before the cell is recoloured; it is what ErasePointer later
        // restores.
        const std::uint8_t attr = ScreenAttr(col, row);
        SetPointerColours(attr);
        Write(Text::Of(static_cast<char>(ScreenChar(col, row))));
        if (pointer.lastCol > 0)
            ErasePointer(pointer);
        pointer.lastCol = col;
        pointer.lastRow = row;
        pointer.lastAttr = attr;
    }

    if (buttons == 0)
        ForgetHeldStep();
    if (buttons > 0) {
        // Erasing also zeroes the stored position. Clamped cells start at 1, so the next poll sees
        // a move and draws the pointer again, even if the mouse stayed still.
        ErasePointer(pointer);
        click = Text::Of(static_cast<char>(buttons)) + WordAt(col, row);
    } else {
        click = Text();
    }
    MoveCursor(cursorX, cursorY);
}

void SplitClick(Text& click, bool& left, bool& middle, bool& right)
{
    left = false;
    middle = false;
    right = false;
    if (click.IsEmpty())
        return;
    // The button byte is a sum of 4 for middle, 2 for right and 1 for left: 5 sets middle, leaves
    // 1 and then sets left.
    int b = click.At(1);
    click.Delete(1);
    if (b >= 4) {
        middle = true;
        b -= 4;
    }
    if (b >= 2) {
        right = true;
        b -= 2;
    }
    if (b >= 1)
        left = true;
}

void WaitButtonsReleased()
{
    std::int16_t col = 0;
    std::int16_t row = 0;
    std::int16_t buttons = 0;
    do
        ReadMouse(col, row, buttons);
    while (buttons != 0);
    ForgetHeldStep();
}

// Short slices, so that a release ends the wait soon after it happens.
constexpr int heldStepSliceMs = 10;

// With an interval of 50, the first call returns at once, the second waits 400 ms and later ones
// 50 ms; an interval of 10 is raised to 30.
bool HeldStepDue(int intervalMs)
{
    if (!console.heldStepTaken) {
        console.heldStepTaken = true;
        return true;
    }
    const int pace = !console.heldStepRepeats           ? heldFirstRepeatMs
                     : intervalMs > heldRepeatMinimumMs ? intervalMs
                                                        : heldRepeatMinimumMs;
    for (int waited = 0; waited < pace; waited += heldStepSliceMs) {
        // The last slice is cut to fit, so a pace of 35 rests 10, 10, 10 and 5 ms.
        RestMs(pace - waited < heldStepSliceMs ? pace - waited : heldStepSliceMs);
        if (!AnyButtonDown()) {
            ForgetHeldStep();
            return false;
        }
    }
    console.heldStepRepeats = true;
    return true;
}

void ParkMouse()
{
    PlaceMouse(0, 0);
    WaitButtonsReleased();
}

std::int16_t MouseColumn()
{
    std::int16_t col = 0;
    std::int16_t row = 0;
    std::int16_t buttons = 0;
    ReadMouse(col, row, buttons);
    return col;
}

std::int16_t MouseRow()
{
    std::int16_t col = 0;
    std::int16_t row = 0;
    std::int16_t buttons = 0;
    ReadMouse(col, row, buttons);
    return row;
}

bool LeftButtonDown()
{
    std::int16_t col = 0;
    std::int16_t row = 0;
    std::int16_t buttons = 0;
    ReadMouse(col, row, buttons);
    // SplitClick wants a click text, so the button byte is wrapped in one without a word. With no
    // button down it holds a zero byte, which decodes to three false flags.
    Text state = Text::Of(static_cast<char>(buttons & 0xFF));
    bool left = false;
    bool middle = false;
    bool right = false;
    SplitClick(state, left, middle, right);
    return left;
}

// ---- Screen cells ----

static std::uint16_t PointerSegment()
{
    return (console.videoMode & 0xFF) == 7 ? monoTextSegment : colourTextSegment;
}

static std::uint16_t PointerCellOffset(int col, int row)
{
    // A row is 80 cells of two bytes, character then attribute: column 80 of row 25 lies at 24 *
    // 160 + 79 * 2 = 3998.
    return static_cast<std::uint16_t>(((row & 0xFF) - 1) * 160 + ((col & 0xFF) - 1) * 2);
}

std::uint8_t ScreenChar(int col, int row)
{
    return PeekByte(PointerSegment(), PointerCellOffset(col, row));
}

std::uint8_t ScreenAttr(int col, int row)
{
    return PeekByte(PointerSegment(), static_cast<std::uint16_t>(PointerCellOffset(col, row) + 1));
}

void SetColours(int foreground, int background)
{
    SetForeground(foreground);
    SetBackground(background);
}

// Swaps the two colours, dropping blink and brightness since a background has only three bits: 1Fh
// becomes 71h. Where both would be equal, as with 08h, the pointer is black on grey, 70h, and
// stays visible.
void SetPointerColours(int attr)
{
    int a = attr;
    if (a > 127)
        a -= 128;
    int fg = a % 16;
    while (fg > 7)
        fg -= 8;
    int bg = a / 16;
    if (fg == bg) {
        fg = 7;
        bg = 0;
    }
    SetColours(bg, fg);
}

void RepaintCell(int col, int row, int attr)
{
    const std::uint8_t ch = ScreenChar(col, row);
    MoveCursor(col, row);
    int a = attr;
    const bool blink = a > 127;
    if (blink)
        a -= 128;
    const int bg = a / 16;
    const int fg = a - 16 * bg;
    // Adding 128 makes SetForeground set the blink bit again: 9Eh splits into blink, background 1
    // and foreground 14, and is rebuilt as 9Eh.
    SetColours(blink ? fg + 128 : fg, bg);
    Write(Text::Of(static_cast<char>(ch)));
}

void ErasePointer(PointerState& pointer)
{
    // With no pointer drawn there is no cell to give back; repainting "cell (0, 0)"
    // would wrap to the window's bottom-right cell and scroll the screen.
    if (pointer.lastCol > 0 && pointer.lastRow > 0)
        RepaintCell(pointer.lastCol, pointer.lastRow, pointer.lastAttr);
    pointer.lastCol = 0;
    pointer.lastRow = 0;
}

Text WordAt(int col, int row)
{
    Text word;
    if (ScreenChar(col, row) == 0x20)
        return word;
    // Backs up to the word's first letter before collecting, so a click on any letter gives the
    // whole word: one in columns 10 to 13 clicked at 12 is read from 10.
    while (col > 1 && ScreenChar(col - 1, row) != 0x20)
        --col;
    while (ScreenChar(col, row) != 0x20 && col < 80) {
        word.Append(static_cast<char>(ScreenChar(col, row)));
        ++col;
    }
    return word;
}
