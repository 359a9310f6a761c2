// The text screen primitives: start-up state, window and cursor, colours, clearing,
// line scrolling and the console device behind standard output, checked on video
// memory. Writing and scrolling run both straight to memory and through the BIOS.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/mouse_driver.h"
#include "dos/standard_output.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "shell/all_state.h"
#include "support/machine_fixture.h"

namespace
{

// Standard output, one write call.
void Out(std::string_view text)
{
    Write(text);
}

std::uint16_t BiosCursor()
{
    // This position counts from the corner of the screen, not of the window, so it also shows
    // whether a window offset was added.
    return PeekWord(biosDataSegment, bdaCursorPositions);
}

// Absolute 0-based cell of the layer's cursor, as the BIOS keeps it.
std::uint16_t CellWord(int column, int row)
{
    // Row goes in the high byte and column in the low one, both from 0: cell (10, 5) becomes
    // 0409h.
    return HighLow(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
}

// Fills all 80 * 25 cells directly in memory, which leaves the cursor and the current colour
// alone. With every cell set to a visible character, a write that strays outside a window shows
// up.
void FillScreen(char c)
{
    for (int cell = 0; cell < 2000; ++cell)
        PokeWord(colourTextSegment, static_cast<std::uint16_t>(2 * cell), HighLow(0x07, c));
}

// The mouse is taken over after the start, so a later mode change in these tests does not reset
// the driver.
class ConsoleScreenTest : public MachineTest
{
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        StartConsoleLayer();
        TakeOverMouse();
    }
};

// Graphics modes write through the video BIOS; the results must be the same cells.
class ConsoleWritePathTest : public ConsoleScreenTest, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ConsoleScreenTest::SetUp();
        // Only the mode byte is changed, no real mode switch is made. DetectVideoState reads it
        // and turns direct writing off, while the cells can still be checked in text memory.
        if (!GetParam()) {
            PokeByte(biosDataSegment, bdaVideoMode, 0x04);
            DetectVideoState();
        }
        // Without this check both halves of the suite could run the same path and still pass.
        ASSERT_EQ(console.directScreen, GetParam());
    }
};

// ---- Start-up and shut-down ----

using ConsoleStartTest = MachineTest;

TEST_F(ConsoleStartTest, StartsInTheColourOfTheLastCellAtTheBiosCursor)
{
    // A text page has 4000 bytes, so offset 3999 is the attribute byte of cell (80, 25), the one
    // the layer takes its starting colour from.
    PokeByte(colourTextSegment, 3999, 0x1E);
    Registers r;
    // Function 02h of interrupt 10h sets the cursor; DH takes the row and DL the column, the order
    // CellWord packs them in. It must run before the layer starts, since the layer takes over the
    // position it finds.
    r.ax = 0x0200;
    r.dx = CellWord(10, 5);
    Interrupt(0x10, r);

    StartConsoleLayer();

    EXPECT_EQ(console.videoMode, 0x1003);
    EXPECT_TRUE(console.directScreen);
    EXPECT_EQ(console.currentAttr, 0x1E);
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 5);
    EXPECT_TRUE(console.mousePresent);
    EXPECT_TRUE(keyboard.enhancedKeyboard);
    EXPECT_EQ(GetInterruptVector(0x09), &KeyboardHook);

    Out("Hi");   // standard output now reaches the screen at the cursor
    EXPECT_EQ(ScreenRow(5).substr(9, 3), "Hi ");
    // The i lands in column 11 and carries the colour picked up at the start.
    EXPECT_EQ(ScreenAttr(11, 5), 0x1E);
    // Once the layer runs, the text goes to the screen alone; nothing reaches the DOS output.
    EXPECT_TRUE(host.Output().empty());
}

TEST_F(ConsoleStartTest, GraphicsModesGoThroughTheBiosInLightGrey)
{
    // The same colour byte as in the text mode test is put in place, so the 07h expected below
    // proves that a graphics mode ignores it.
    PokeByte(colourTextSegment, 3999, 0x1E);
    PokeByte(biosDataSegment, bdaVideoMode, 0x12);
    StartConsoleLayer();
    EXPECT_FALSE(console.directScreen);
    EXPECT_EQ(console.videoSegment, colourTextSegment);
    EXPECT_EQ(console.currentAttr, 0x07);
    // Mode 07h is a text mode with its own segment, so direct writing comes back but at a
    // different address. Mode 12h above kept the colour segment.
    PokeByte(biosDataSegment, bdaVideoMode, 0x07);
    DetectVideoState();
    EXPECT_TRUE(console.directScreen);
    EXPECT_EQ(console.videoSegment, monoTextSegment);
}

TEST_F(ConsoleStartTest, SetVideoModeStartsAgainOnAWholeClearedScreen)
{
    StartConsoleLayer();
    // Window, colour and cursor are all moved off their defaults first, so every check after the
    // mode change can fail.
    SetWindow(5, 5, 20, 10);
    SetColours(14, 1);
    MoveCursor(3, 3);

    SetVideoMode(3);

    EXPECT_EQ(console.currentAttr, 0x07);
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
    EXPECT_EQ(console.windowTopLeft.column, 0);
    EXPECT_EQ(console.windowTopLeft.row, 0);
    // The window corners are stored from 0 while SetWindow counts from 1, so the full screen ends
    // at 79 and 24.
    EXPECT_EQ(console.windowBottomRight.column, 79);
    EXPECT_EQ(console.windowBottomRight.row, 24);
}

TEST_F(ConsoleStartTest, NoMouseDriverIsRecordedAsAbsent)
{
    host.SetMouse(false);
    InstallBackend(host);   // the driver is looked for at power-on
    ResetAllState();
    // The script holds a button down, so the false result at the end comes from the missing driver
    // and not from an idle mouse.
    host.MouseTo(3, 3).Buttons(1);
    StartConsoleLayer();
    EXPECT_FALSE(console.mousePresent);
    EXPECT_EQ(console.buttonCount, 0);
    EXPECT_FALSE(LeftButtonDown());
}

// Registered before the layer, so it runs after the layer's shut-down.
void ReportAfterShutDown()
{
    // By the time this runs, Out writes to the DOS output again, which is why both reports turn up
    // in result.output and not on the screen.
    Out(GetInterruptVector(0x09) == &KeyboardHook ? "hook left in;" : "vector restored;");
    Out(keyboard.queue.pending == 0 ? "queue empty" : "keys left");
}

TEST_F(ConsoleStartTest, ShutDownRunsFromTheExitChainAndHandsOutputBackToDos)
{
    host.Keys("ab");
    const ProgramResult result = RunProgram([] {
        // The exit chain runs the procedure registered last first. Swapping this with
        // StartConsoleLayer would make the report run while the keyboard hook is still installed.
        SetExitProcedure(ReportAfterShutDown);
        StartConsoleLayer();
        Out("on screen");
        // Lets the two typed keys reach the queue, so the shut-down has something to empty.
        AllowInterrupts();
        ProgramExit(3);
    });
    EXPECT_EQ(result.exitCode, 3);
    // The text written while the layer was active is absent here; it is found in screen row 1
    // instead.
    EXPECT_EQ(result.output, "vector restored;queue empty");
    EXPECT_EQ(result.Row(1).substr(0, 9), "on screen");
}

// ---- Window and cursor ----

TEST_F(ConsoleScreenTest, MoveCursorWrapsValuesOutsideTheWindow)
{
    struct MoveCase
    {
        int x, y, column, row;
    };
    // Positions wrap by the size of the window: x = 25 in 11 columns gives (25 - 1) % 11 + 1 = 3,
    // and 0 wraps back to the last column or row. 256 is first cut to a byte and becomes 0, hence
    // column 11; without the cut it would be column 3.
    constexpr MoveCase cases[] = {{1, 1, 1, 1},   {0, 1, 11, 1}, {1, 0, 1, 4},   {12, 1, 1, 1},
                                  {11, 4, 11, 4}, {25, 9, 3, 1}, {256, 2, 11, 2}};
    SetWindow(10, 5, 20, 8);   // 11 wide, 4 high
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "MoveCursor(" << c.x << ", " << c.y << ")");
        MoveCursor(c.x, c.y);
        EXPECT_EQ(CursorX(), c.column);
        EXPECT_EQ(CursorY(), c.row);
        // The window starts at screen cell (10, 5), so window position (3, 1) is screen cell (12,
        // 5).
        EXPECT_EQ(BiosCursor(), CellWord(9 + c.column, 4 + c.row));
    }
}

TEST_F(ConsoleScreenTest, SetWindowAcceptsReversedCornersAndIgnoresImpossibleOnes)
{
    // The expected corners count from 1 and are used only when the window is taken; the refused
    // cases fill them with zeros.
    struct WindowCase
    {
        int x1, y1, x2, y2;
        bool taken;
        int left, top, right, bottom;
    };
    // Each axis is put in order by itself, so (1, 5)-(10, 1) and (10, 5)-(1, 1) both give (1,
    // 1)-(10, 5). A single cell is a valid window. One coordinate below 1 or past 80 by 25 refuses
    // the whole call.
    constexpr WindowCase cases[] = {{10, 5, 1, 1, true, 1, 1, 10, 5},       {1, 5, 10, 1, true, 1, 1, 10, 5},
                                    {80, 25, 80, 25, true, 80, 25, 80, 25}, {0, 1, 10, 5, false, 0, 0, 0, 0},
                                    {1, 0, 10, 5, false, 0, 0, 0, 0},       {1, 1, 81, 25, false, 0, 0, 0, 0},
                                    {1, 1, 80, 26, false, 0, 0, 0, 0}};
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetWindow(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
        // Each case starts from the same window and cursor, so a refused call can be told from one
        // that took effect.
        SetWindow(2, 2, 30, 10);
        MoveCursor(3, 4);
        SetWindow(c.x1, c.y1, c.x2, c.y2);
        if (c.taken) {
            EXPECT_EQ(console.windowTopLeft.column, c.left - 1);
            EXPECT_EQ(console.windowTopLeft.row, c.top - 1);
            EXPECT_EQ(console.windowBottomRight.column, c.right - 1);
            EXPECT_EQ(console.windowBottomRight.row, c.bottom - 1);
            // A window that is taken also moves the cursor to its top left cell.
            EXPECT_EQ(BiosCursor(), CellWord(c.left, c.top));
            EXPECT_EQ(CursorX(), 1);
            EXPECT_EQ(CursorY(), 1);
        } else {
            // A refused call must leave both the window and the cursor as they were, still at the
            // values set at the top of the loop.
            EXPECT_EQ(console.windowTopLeft.column, 1);
            EXPECT_EQ(console.windowBottomRight.column, 29);
            EXPECT_EQ(console.windowBottomRight.row, 9);
            EXPECT_EQ(CursorX(), 3);
            EXPECT_EQ(CursorY(), 4);
        }
    }
}

// ---- Colours ----

TEST_F(ConsoleScreenTest, ForegroundFromSixteenBlinksAndBackgroundDropsIntensity)
{
    struct ColourCase
    {
        std::uint8_t before;
        bool foreground;
        int colour;
        std::uint8_t after;
    };
    // The foreground call replaces blink too: 14 + 16 on 07h gives 8Eh, and a plain 3 on 8Eh
    // clears the blink and gives 03h. The background call keeps blink and foreground and uses
    // three bits of the colour, so 9 becomes 1 and turns 07h into 17h, while 7 on 8Eh gives FEh.
    constexpr ColourCase cases[] = {{0x07, true, 14 + 16, 0x8E}, {0x8E, true, 3, 0x03},  {0x70, true, 0x10, 0xF0},
                                    {0x1E, true, 0x8C, 0x9C},    {0x07, false, 9, 0x17}, {0x8E, false, 7, 0xFE},
                                    {0xFE, false, 0, 0x8E},      {0x1E, false, 15, 0x7E}};
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.foreground ? "SetForeground(" : "SetBackground(") << c.colour << ") on "
                                        << int(c.before));
        console.currentAttr = c.before;
        if (c.foreground)
            SetForeground(c.colour);
        else
            SetBackground(c.colour);
        EXPECT_EQ(console.currentAttr, c.after);
    }
}

// ---- Writing and scrolling ----

TEST_P(ConsoleWritePathTest, WritingTheBottomRightCellScrollsTheScreenAtOnce)
{
    for (int row = 1; row <= 25; ++row) {
        MoveCursor(1, row);
        Out("row" + std::to_string(row));
    }
    // The scroll comes with the character that fills the corner, not with the next one. The Z
    // therefore ends in row 24, row1 is lost, and the last cell cannot be filled this way without
    // moving the screen.
    MoveCursor(80, 25);
    Out("Z");

    EXPECT_EQ(ScreenRow(1).substr(0, 5), "row2 ");
    EXPECT_EQ(ScreenRow(24).substr(0, 5), "row25");
    EXPECT_EQ(ScreenChar(80, 24), 'Z');
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 25);
    EXPECT_EQ(BiosCursor(), CellWord(1, 25));
}

TEST_P(ConsoleWritePathTest, WritingPastAWindowWrapsAndScrollsOnlyTheWindow)
{
    FillScreen('#');
    SetWindow(11, 6, 20, 8);   // 10 wide, 3 high
    SetColours(14, 1);
    // Thirty characters fill the 10 by 3 window exactly. The last one scrolls it, so the digits
    // are gone, A to T move up to the first two rows and the third is blank.
    Out("0123456789ABCDEFGHIJKLMNOPQRST");

    EXPECT_EQ(ScreenRow(6).substr(9, 12), "#ABCDEFGHIJ#");
    EXPECT_EQ(ScreenRow(7).substr(9, 12), "#KLMNOPQRST#");
    EXPECT_EQ(ScreenRow(8).substr(9, 12), "#          #");
    EXPECT_EQ(ScreenRow(5), std::string(80, '#'));
    EXPECT_EQ(ScreenRow(9), std::string(80, '#'));
    EXPECT_EQ(ScreenAttr(15, 7), 0x1E);
    // The row opened by the scroll takes the current colour, 1Eh, and not the 07h of the screen
    // around it.
    EXPECT_EQ(ScreenAttr(15, 8), 0x1E);
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 3);
}

TEST_P(ConsoleWritePathTest, InsertAndDeleteLineMoveTheRowsBelowTheCursor)
{
    FillScreen('#');
    SetWindow(11, 6, 20, 10);   // 5 rows
    ClearWindow();
    for (int row = 1; row <= 5; ++row) {
        MoveCursor(1, row);
        Out("r" + std::to_string(row));
    }
    // Reads five cells of each row from screen column 10: the # left of the window and the first
    // four window cells. A shift that reached past the left edge would change the first character.
    auto windowRows = [this] {
        std::string rows;
        for (int row = 6; row <= 10; ++row)
            rows += ScreenRow(row).substr(9, 5) + "|";
        return rows;
    };

    MoveCursor(1, 2);
    InsertLine();
    // The row pushed off the bottom is gone for good: r5 does not return when DeleteLine closes
    // the gap below, and a blank row comes in instead.
    EXPECT_EQ(windowRows(), "#r1  |#    |#r2  |#r3  |#r4  |");
    EXPECT_EQ(CursorY(), 2);
    DeleteLine();
    EXPECT_EQ(windowRows(), "#r1  |#r2  |#r3  |#r4  |#    |");
    EXPECT_EQ(ScreenRow(11), std::string(80, '#'));
    // The cell just right of the window, which windowRows does not cover.
    EXPECT_EQ(ScreenChar(21, 8), '#');

    // On the last row both only blank it.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass == 1 ? "InsertLine" : "DeleteLine");
        MoveCursor(1, 5);
        Out("r5");
        MoveCursor(1, 5);
        if (pass == 1)
            InsertLine();
        else
            DeleteLine();
        EXPECT_EQ(windowRows(), "#r1  |#r2  |#r3  |#r4  |#    |");
    }
    // Window position (1, 5) is screen cell (11, 10); neither call moved the cursor.
    EXPECT_EQ(BiosCursor(), CellWord(11, 10));
}

TEST_P(ConsoleWritePathTest, ClearingBlanksInTheCurrentColourInsideTheWindowOnly)
{
    FillScreen('#');
    SetWindow(11, 6, 20, 9);
    SetColours(14, 1);
    // Puts the cursor away from the corner, so the checks below show that ClearWindow brings it
    // home.
    MoveCursor(4, 3);
    ClearWindow();

    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 1);
    for (int row = 6; row <= 9; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ScreenRow(row).substr(9, 12), "#          #");
        EXPECT_EQ(ScreenAttr(11, row), 0x1E);
        EXPECT_EQ(ScreenAttr(20, row), 0x1E);
    }
    EXPECT_EQ(ScreenRow(5), std::string(80, '#'));
    EXPECT_EQ(ScreenRow(10), std::string(80, '#'));

    MoveCursor(3, 2);
    // Starts in column 3 and ends exactly in column 10, so the whole rest of the row is filled
    // before it is cleared.
    Out("abcdefgh");
    SetColours(2, 0);
    MoveCursor(5, 2);
    ClearToLineEnd();
    EXPECT_EQ(ScreenRow(7).substr(9, 12), "#  ab      #");
    // The clearing starts with the cursor's own cell, window column 5, which is screen column 15,
    // and uses the new colour 02h. Column 14 before it keeps 1Eh, and the cursor stays where it
    // is.
    EXPECT_EQ(ScreenAttr(15, 7), 0x02);
    EXPECT_EQ(ScreenAttr(14, 7), 0x1E);
    EXPECT_EQ(CursorX(), 5);
    EXPECT_EQ(CursorY(), 2);
}

INSTANTIATE_TEST_SUITE_P(DirectAndBios, ConsoleWritePathTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "VideoMemory" : "VideoBios";
                         });

// ---- The console device ----

TEST_F(ConsoleScreenTest, CarriageReturnAndBackspaceMoveWithoutErasing)
{
    MoveCursor(5, 3);
    // The carriage return goes to column 1 of the window, not to column 5 where the text began, so
    // Z lands there and abc stays.
    Out("abc\rZ");
    EXPECT_EQ(ScreenRow(3).substr(0, 8), "Z   abc ");
    EXPECT_EQ(CursorX(), 2);

    MoveCursor(1, 4);
    Out("xyz\b");
    EXPECT_EQ(ScreenRow(4).substr(0, 4), "xyz ");
    EXPECT_EQ(CursorX(), 3);
    Out("\b\b\b");   // at column 1 it wraps to the last column of the same row
    EXPECT_EQ(CursorX(), 80);
    EXPECT_EQ(CursorY(), 4);

    // Taking a window puts the cursor in its column 1, so one backspace wraps to column 10, which
    // is screen column 14.
    SetWindow(5, 5, 14, 10);
    Out("\b");
    EXPECT_EQ(CursorX(), 10);
    EXPECT_EQ(CursorY(), 1);
    EXPECT_EQ(BiosCursor(), CellWord(14, 5));
}

TEST_F(ConsoleScreenTest, LineFeedKeepsTheColumnUnlessItScrolls)
{
    MoveCursor(1, 1);
    Out("top");
    MoveCursor(1, 2);
    Out("second");
    MoveCursor(5, 7);
    Out("\n");
    EXPECT_EQ(CursorX(), 5);
    EXPECT_EQ(CursorY(), 8);

    MoveCursor(5, 25);
    Out("\n");
    EXPECT_EQ(ScreenRow(1).substr(0, 7), "second ");
    // Only the line feed that scrolls resets the column; the one from row 7 to row 8 kept column
    // 5.
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 25);

    MoveCursor(7, 10);
    // A bare line feed would leave the cursor in column 11 after the four letters, so ending in
    // column 1 shows that WriteLine returns to the line's start too.
    WriteLine("line");
    EXPECT_EQ(ScreenRow(10).substr(6, 4), "line");
    EXPECT_EQ(CursorX(), 1);
    EXPECT_EQ(CursorY(), 11);
}

TEST_F(ConsoleScreenTest, BellAndOtherControlBytesShowAsGlyphs)
{
    MoveCursor(1, 1);
    // The length is given because the text holds a zero byte, which would end an ordinary C string
    // after three characters.
    Out(std::string_view("\x07\x01\x1B\x00\xFF", 5));
    EXPECT_EQ(ScreenRow(1).substr(0, 6), std::string("\x07\x01\x1B\x00\xFF ", 6));
    // Each of the five bytes took one cell, the zero byte included.
    EXPECT_EQ(CursorX(), 6);
    AllowInterrupts();
    EXPECT_TRUE(host.Tones().empty());
}

TEST_F(ConsoleScreenTest, PutStringOfNothingLeavesTheCursor)
{
    MoveCursor(80, 25);
    PutString(Text());
    EXPECT_EQ(CursorX(), 80);
    EXPECT_EQ(CursorY(), 25);
    PutString(Text("ab"));
    // The a fills the bottom right corner and scrolls the screen at once, so it is found in row 24
    // and the b starts the new last row.
    EXPECT_EQ(ScreenChar(80, 24), 'a');
    EXPECT_EQ(ScreenChar(1, 25), 'b');
}

}   // namespace
