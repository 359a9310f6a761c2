// The software pointer and word picking: pointer colours, drawing and erasing, the
// ClickString and its decoding, the word under the pointer, and the driver calls.
#include "console/mouse.h"
#include "console/mouse_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "support/machine_fixture.h"

namespace
{

// Copies the bytes out of the Text view, so a comparison covers the whole string, including a
// leading button byte such as 01h.
std::string Str(const Text& text)
{
    return std::string(text.View());
}

// Puts text on a row straight into video memory, from column 1, in attribute 07h.
void PlaceRow(int row, std::string_view text)
{
    // All 80 columns are written and short text is padded with blanks, so a longer row from an
    // earlier case cannot leave letters behind that would join the next word.
    for (int column = 1; column <= 80; ++column) {
        const char c = column <= static_cast<int>(text.size()) ? text[column - 1] : ' ';
        // A cell takes two bytes and a row 160, with the character in the low byte and the
        // attribute in the high one. Row 5, column 6 is at offset 4 * 160 + 5 * 2 = 650.
        PokeWord(colourTextSegment, static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2),
                 HighLow(0x07, static_cast<std::uint8_t>(c)));
    }
}

void PlaceCell(int column, int row, char c, std::uint8_t attr)
{
    PokeWord(colourTextSegment, static_cast<std::uint16_t>((row - 1) * 160 + (column - 1) * 2),
             HighLow(attr, static_cast<std::uint8_t>(c)));
}

// The layer must be running before the mouse is taken over, because starting it sets mousePresent
// and TakeOverMouse clears it again.
class MouseTest : public MachineTest
{
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        StartConsoleLayer();
        TakeOverMouse();
    }
};

// ---- Pointer colours and cells ----

TEST_F(MouseTest, PointerColoursSwapForegroundAndBackgroundWithoutBlinkOrIntensity)
{
    struct ColourCase
    {
        int attr;
        std::uint8_t pointer;
    };
    // Both halves lose their top bit before they trade places: 1Eh has foreground Eh, cut to 6,
    // and background 1, which gives 61h. When the two come out equal the pointer would be
    // invisible, so 70h is used instead; 19h is such a case, since 9 is cut to 1 and meets
    // background 1.
    constexpr ColourCase cases[] = {{0x07, 0x70}, {0x70, 0x07}, {0x1E, 0x61}, {0x9F, 0x71}, {0x77, 0x70},
                                    {0x11, 0x70}, {0x19, 0x70}, {0x4E, 0x64}, {0xCA, 0x24}};
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attr);
        // 8Fh is none of the expected results and has blink and intensity set, so a call that
        // changes nothing or leaves those bits standing fails.
        console.currentAttr = 0x8F;
        SetPointerColours(c.attr);
        EXPECT_EQ(console.currentAttr, c.pointer);
    }
}

// The repaint goes through the normal cursor and colour state: it leaves the cursor one cell to
// the right and the given attribute current. A caller that needs the old values has to put them
// back itself.
TEST_F(MouseTest, RepaintCellRewritesTheCharacterInTheGivenColours)
{
    PlaceCell(5, 5, 'Q', 0x07);
    RepaintCell(5, 5, 0x9E);
    EXPECT_EQ(ScreenChar(5, 5), 'Q');
    EXPECT_EQ(ScreenAttr(5, 5), 0x9E);
    EXPECT_EQ(console.currentAttr, 0x9E);
    EXPECT_EQ(CursorX(), 6);
    EXPECT_EQ(CursorY(), 5);
}

TEST_F(MouseTest, ErasingAPointerThatIsNotDrawnChangesNothing)
{
    PlaceRow(1, "top row");
    PlaceCell(80, 25, 'Z', 0x07);
    PointerState pointer;
    // Only the saved colour is filled in. If the erase went ahead at position (0, 0), the cursor's
    // wrapping of 0 to the last column and row would paint the bottom right corner, which is why
    // that cell is checked.
    pointer.lastAttr = 0x4F;
    ErasePointer(pointer);
    EXPECT_EQ(ScreenRow(1).substr(0, 8), "top row ");
    EXPECT_EQ(ScreenChar(80, 25), 'Z');
    EXPECT_EQ(ScreenAttr(80, 25), 0x07);
}

// ---- Drawing the pointer ----

TEST_F(MouseTest, PointerRecoloursTheCellUnderTheMouseAndGivesItBackWhenItMoves)
{
    PlaceCell(10, 3, 'X', 0x1E);
    PlaceCell(20, 4, 'Y', 0x07);
    MoveCursor(40, 20);
    PointerState pointer;
    // With no button down TrackMouse has to empty the string, so it starts with old contents to
    // show that it does.
    Text click = "stale";

    host.MouseTo(10, 3);
    TrackMouse(pointer, click);
    EXPECT_TRUE(click.IsEmpty());
    EXPECT_EQ(ScreenChar(10, 3), 'X');
    EXPECT_EQ(ScreenAttr(10, 3), 0x61);
    EXPECT_EQ(pointer.lastCol, 10);
    EXPECT_EQ(pointer.lastRow, 3);
    // The saved attribute is the cell's own 1Eh, not the swapped 61h on the screen; it is what the
    // next move writes back.
    EXPECT_EQ(pointer.lastAttr, 0x1E);

    host.MouseTo(20, 4);
    TrackMouse(pointer, click);
    EXPECT_EQ(ScreenAttr(10, 3), 0x1E);
    EXPECT_EQ(ScreenChar(20, 4), 'Y');
    EXPECT_EQ(ScreenAttr(20, 4), 0x70);
    EXPECT_EQ(pointer.lastAttr, 0x07);

    // The cursor comes back; the colours stay those of the last cell written.
    EXPECT_EQ(CursorX(), 40);
    EXPECT_EQ(CursorY(), 20);
    // The BIOS keeps the position from 0, row in the high byte, so cell (40, 20) is stored as 19
    // and 39.
    EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorPositions), HighLow(19, 39));
    // 1Eh belongs to the restored X and not to the 70h drawn on Y, so the new cell is drawn first
    // and the old one is given back after it.
    EXPECT_EQ(console.currentAttr, 0x1E);
}

TEST_F(MouseTest, APointerThatDidNotMoveIsNotDrawnAgain)
{
    PlaceCell(10, 3, 'X', 0x1E);
    PointerState pointer;
    Text click;
    host.MouseTo(10, 3);
    TrackMouse(pointer, click);
    // A second drawing would show at once, because 22h has equal halves and would be turned into
    // 70h.
    PlaceCell(10, 3, 'X', 0x22);   // whatever is there now stays untouched
    TrackMouse(pointer, click);
    EXPECT_EQ(ScreenAttr(10, 3), 0x22);
    EXPECT_TRUE(click.IsEmpty());
}

TEST_F(MouseTest, PositionsBeyondColumn79AreClampedForDrawingButNotWhenRead)
{
    PlaceCell(79, 25, 'a', 0x07);
    PlaceCell(80, 25, 'b', 0x07);
    PointerState pointer;
    Text click;
    host.MouseTo(80, 25);
    TrackMouse(pointer, click);
    // Column 80 is drawn as 79, so the cell at 79 gets the swapped colours and the one at 80 keeps
    // 07h. MouseColumn still reports 80, so callers that compare it with lastCol see two different
    // numbers.
    EXPECT_EQ(pointer.lastCol, 79);
    EXPECT_EQ(ScreenAttr(79, 25), 0x70);
    EXPECT_EQ(ScreenAttr(80, 25), 0x07);
    EXPECT_EQ(MouseColumn(), 80);
    EXPECT_EQ(MouseRow(), 25);
}

// ---- Clicks and words ----

TEST_F(MouseTest, AClickReturnsItsButtonsAndTheWordUnderThePointer)
{
    // The button byte has bit 0 for left, bit 1 for right and bit 2 for middle, so 3 means left
    // and right, and 4 means middle alone.
    struct ClickCase
    {
        const char* row;
        int column;
        std::uint8_t buttons;
        const char* word;
        bool left, middle, right;
    };
    const std::string farRight = std::string(74, ' ') + "ABCDEF";   // columns 75..80
    // A word runs to the nearest blank on both sides, and the frame characters belong to it: AFh
    // stands in column 4 and AEh in column 9, and a click on either gives the whole word. A click
    // on a blank, as in column 2, gives an empty word but still counts as a click. In the far
    // right row the F in column 80 is cut off.
    const ClickCase cases[] = {{"   \xAFHelp\xAE   ", 6, 1, "\xAFHelp\xAE", true, false, false},
                               {"   \xAFHelp\xAE   ", 4, 3, "\xAFHelp\xAE", true, false, true},
                               {"   \xAFHelp\xAE   ", 9, 4, "\xAFHelp\xAE", false, true, false},
                               {"   \xAFHelp\xAE   ", 5, 7, "\xAFHelp\xAE", true, true, true},
                               {"   \xAFHelp\xAE   ", 2, 1, "", true, false, false},
                               {"  \xBA\xDB\xAFQuit\xAE  ", 7, 1, "\xBA\xDB\xAFQuit\xAE", true, false, false},
                               {" \xBA\x18 ", 3, 2, "\xBA\x18", false, false, true},
                               {farRight.c_str(), 77, 1, "ABCDE", true, false, false},
                               {farRight.c_str(), 80, 1, "ABCDE", true, false, false},
                               {"one two", 5, 1, "two", true, false, false}};
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " at " << c.column);
        PlaceRow(5, c.row);
        PointerState pointer;
        Text click;
        host.MouseTo(c.column, 5).Buttons(c.buttons);
        TrackMouse(pointer, click);
        ASSERT_FALSE(click.IsEmpty());
        // The first character of the click is the button byte and the word follows it, so a click
        // on a blank still has length 1.
        EXPECT_EQ(click.At(1), c.buttons);
        // The click erases the pointer, so the screen shows its own colours again.
        EXPECT_EQ(pointer.lastCol, 0);
        // A click in column 80 had its pointer drawn in column 79, so that is the cell to look at.
        EXPECT_EQ(ScreenAttr(c.column > 79 ? 79 : c.column, 5), 0x07);

        bool left = false, middle = false, right = false;
        // SplitClick changes its argument: it takes the button byte off the front and leaves the
        // bare word.
        SplitClick(click, left, middle, right);
        EXPECT_EQ(Str(click), c.word);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(middle, c.middle);
        EXPECT_EQ(right, c.right);
        // Releases the buttons so that the next case starts from a known state.
        host.Buttons(0);
    }
}

TEST_F(MouseTest, AHeldButtonClicksAgainOnEveryPoll)
{
    PlaceRow(5, "   \xAFHelp\xAE");
    PointerState pointer;
    Text click;
    host.MouseTo(6, 5).Buttons(1);
    // There is no wait for release: three polls give three full clicks. Code that wants one action
    // for each press has to wait for the button to come up itself.
    for (int poll = 1; poll <= 3; ++poll) {
        SCOPED_TRACE(poll);
        TrackMouse(pointer, click);
        EXPECT_EQ(Str(click), "\x01\xAFHelp\xAE");
        EXPECT_EQ(ScreenAttr(6, 5), 0x07);
    }
}

TEST_F(MouseTest, SplitClickDecodesEachButtonState)
{
    for (int b = 0; b <= 7; ++b) {
        SCOPED_TRACE(b);
        Text click = Text::Of(static_cast<char>(b)) + Text("word");
        // The flags start as true, so SplitClick must write false as well as true. For b = 6 it
        // clears left and leaves middle and right set.
        bool left = true, middle = true, right = true;
        SplitClick(click, left, middle, right);
        EXPECT_EQ(Str(click), "word");
        EXPECT_EQ(left, (b & 1) != 0);
        EXPECT_EQ(right, (b & 2) != 0);
        EXPECT_EQ(middle, (b & 4) != 0);
    }
    // An empty string has no button byte to take off; it stays empty and all three flags are
    // cleared.
    Text empty;
    bool left = true, middle = true, right = true;
    SplitClick(empty, left, middle, right);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(left || middle || right);
}

TEST_F(MouseTest, WordAtNeverTakesColumn80)
{
    // The X stands alone in column 80, so the word there is empty. On a row full of W the same
    // column yields the 79 letters to its left, the same as a start in column 1.
    PlaceRow(7, std::string(79, ' ') + "X");
    EXPECT_TRUE(WordAt(80, 7).IsEmpty());
    PlaceRow(8, std::string(80, 'W'));
    EXPECT_EQ(WordAt(80, 8).Length(), 79);
    EXPECT_EQ(WordAt(1, 8).Length(), 79);
}

TEST_F(MouseTest, LeftButtonDownSeesOnlyTheLeftButton)
{
    // All eight combinations are tried; 6, right and middle together, must still read as not
    // pressed.
    for (std::uint8_t buttons = 0; buttons <= 7; ++buttons) {
        SCOPED_TRACE(int(buttons));
        host.Buttons(buttons);
        EXPECT_EQ(LeftButtonDown(), (buttons & 1) != 0);
    }
}

// ---- Driver ----

TEST_F(MouseTest, ParkMouseReturnsOnlyOnceTheButtonsAreUp)
{
    // The script holds the button for 300 ms. The clock check proves that ParkMouse waited for the
    // release and did not return on its first look.
    host.MouseTo(30, 10).Buttons(1).Pause(300).Buttons(0);
    ParkMouse();
    EXPECT_FALSE(LeftButtonDown());
    EXPECT_GE(host.NowMs(), 300);
}

TEST_F(MouseTest, PlaceMouseAndReadMouseCountInCells)
{
    PlaceMouse(12, 7);
    EXPECT_EQ(MouseColumn(), 12);
    EXPECT_EQ(MouseRow(), 7);
    PlaceMouse(0, 0);   // off the screen: the driver keeps it at the corner
    EXPECT_EQ(MouseColumn(), 1);
    EXPECT_EQ(MouseRow(), 1);
    std::int16_t col = 0, row = 0, buttons = -1;
    host.MouseTo(80, 25).Buttons(2);
    ReadMouse(col, row, buttons);
    EXPECT_EQ(col, 80);
    EXPECT_EQ(row, 25);
    EXPECT_EQ(buttons, 2);
}

using MouseStartTest = MachineTest;

// The fixture is the plain machine, without the takeover, so the same mode change can be compared
// before and after it.
TEST_F(MouseStartTest, AfterTakeOverModeChangesNoLongerResetTheDriver)
{
    StartConsoleLayer();
    EXPECT_TRUE(console.mousePresent);
    EXPECT_EQ(console.buttonCount, 2);
    PlaceMouse(12, 7);
    SetVideoMode(3);   // still wanted: the reset puts the pointer back in the middle
    EXPECT_NE(MouseColumn(), 12);

    TakeOverMouse();
    EXPECT_FALSE(console.mouseWanted);
    // The flag goes false although the driver still answers: PlaceMouse and MouseColumn work
    // below. It therefore does not tell whether a mouse can be read.
    EXPECT_FALSE(console.mousePresent);
    EXPECT_EQ(console.buttonCount, 0);
    PlaceMouse(12, 7);
    SetVideoMode(3);
    EXPECT_EQ(MouseColumn(), 12);
    EXPECT_EQ(MouseRow(), 7);
}

TEST_F(MouseStartTest, EachVideoModeHasItsCellShift)
{
    StartConsoleLayer();
    TakeOverMouse();
    struct ShiftCase
    {
        std::uint8_t mode;
        int columns, rows;
    };
    // Each shift turns pixels into cells: 3 means 8 pixels to a cell and 4 means 16.
    constexpr ShiftCase cases[] = {{0x00, 4, 3}, {0x01, 4, 3}, {0x02, 3, 3}, {0x03, 3, 3}, {0x07, 3, 3}, {0x0D, 4, 3},
                                   {0x13, 4, 3}, {0x0E, 3, 3}, {0x0F, 3, 4}, {0x10, 3, 4}, {0x11, 3, 4}, {0x12, 3, 4}};
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // 7 is in no row of the table, so both shifts must really be written in each case.
        console.mouseShiftColumns = 7;
        console.mouseShiftRows = 7;
        PokeByte(biosDataSegment, bdaVideoMode, c.mode);
        DetectVideoState();
        EXPECT_EQ(console.mouseShiftColumns, c.columns);
        EXPECT_EQ(console.mouseShiftRows, c.rows);
    }
    // A mode outside the table keeps what was there.
    PokeByte(biosDataSegment, bdaVideoMode, 0x04);
    // The values expected next are those of the last case, mode 12h, so reordering the table would
    // change them.
    DetectVideoState();
    EXPECT_EQ(console.mouseShiftColumns, 3);
    EXPECT_EQ(console.mouseShiftRows, 4);
    // Pixel rows of 16: the scripted cell (10, 9) is pixel (72, 64).
    host.MouseTo(10, 9);
    // The driver's pixels are shifted and counted from 1: 72 >> 3 is 9, column 10, and 64 >> 4 is
    // 4, row 5.
    EXPECT_EQ(MouseColumn(), 10);
    EXPECT_EQ(MouseRow(), 5);
}

}   // namespace
