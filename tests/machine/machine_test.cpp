// The machine after power-on and its video BIOS: the BIOS data area a program reads
// its video state from, the functions that move the cursor, write and scroll, and
// the page the host is shown.
#include <cstring>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace
{

// Makes one interrupt 10h call. AH picks the function and AL is its byte argument, which is why
// tests write 0x0900 | 0xDB. Rows and columns travel as HighLow(row, column), counted from 0.
Registers Video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0)
{
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    Interrupt(0x10, r);
    return r;
}

// Polls as a waiting program does until the machine has rested once: by then the
// host has been shown the picture.
void WaitLikeAProgram(ScriptedBackend& host)
{
    // The count is taken first, so only a rest that happens during this call ends the loop. If the
    // machine never rested, the call would not return.
    const int rests = host.WaitCount();
    while (host.WaitCount() == rests)
        AllowInterrupts();
}

// Fills the page with a pattern that tells every cell apart: 'A' + column mod 26
// in attribute row.
void FillPattern()
{
    // A cell is one word at (row * 80 + column) * 2, attribute in the high byte. Column 5 of row 5
    // lies at offset 810 and gets 0546h: attribute 5, letter F.
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            PokeWord(colourTextSegment, static_cast<std::uint16_t>((row * 80 + column) * 2),
                     HighLow(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>('A' + column % 26)));
}

std::uint16_t Cell(int column, int row)   // 0-based
{
    return PeekWord(colourTextSegment, static_cast<std::uint16_t>((row * 80 + column) * 2));
}

// Computes the word FillPattern puts in a cell without reading the page. The two formulas must
// stay the same, or the scroll tests compare against the wrong picture.
std::uint16_t Pattern(int column, int row)
{
    return HighLow(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>('A' + column % 26));
}

using MachineVideoTest = MachineTest;

TEST_F(MachineVideoTest, PowersOnInColourTextModeThree)
{
    struct DataCase
    {
        const char* what;
        std::uint16_t offset;
        int size;
        unsigned expected;
    };
    // The size tells the loop whether to read a byte or a word. The page size is 4096 although 80
    // x 25 cells take only 4000 bytes, which leaves a gap before page 1.
    constexpr DataCase cases[] = {
        {"video mode", bdaVideoMode, 1, 0x03},
        {"columns", bdaColumns, 2, 80},
        {"page size", bdaPageSize, 2, 0x1000},
        {"page offset", bdaPageOffset, 2, 0},
        {"page 0 cursor", bdaCursorPositions, 2, 0},
        {"cursor shape", bdaCursorShape, 2, 0x0607},
        {"active page", bdaActivePage, 1, 0},
        {"rows - 1", bdaRowsMinusOne, 1, 24},
        {"character height", bdaCharHeight, 2, 16},
        {"key buffer head", bdaKeyBufferHead, 2, bdaKeyBuffer},
        {"key buffer tail", bdaKeyBufferTail, 2, bdaKeyBuffer},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned value = c.size == 1 ? PeekByte(biosDataSegment, c.offset) : PeekWord(biosDataSegment, c.offset);
        EXPECT_EQ(value, c.expected);
    }
    EXPECT_NE(PeekByte(biosDataSegment, bdaKeyboardFlags) & 0x10, 0) << "enhanced keyboard";
    // Reads the two bytes as one value: height 16 is 10h in the high byte and mode 3 is the low
    // byte, giving 1003h.
    const unsigned videoMode =
        PeekByte(biosDataSegment, bdaVideoMode) | (PeekByte(biosDataSegment, bdaCharHeight) << 8);
    EXPECT_EQ(videoMode, 0x1003u);
    for (int cell = 0; cell < 80 * 25; ++cell)
        ASSERT_EQ(PeekWord(colourTextSegment, static_cast<std::uint16_t>(cell * 2)), 0x0720) << "cell " << cell;
}

TEST_F(MachineVideoTest, SetModeClearsThePageAndHomesEveryCursor)
{
    // Everything the mode set should restore is first moved away from its default: the page, two
    // cursors and the shape. Otherwise the checks would pass even if nothing had been reset.
    FillPattern();
    Video(0x0200, 0x0300, 0, 0x0A05);   // page 3 cursor
    Video(0x0200, 0x0000, 0, 0x1020);
    Video(0x0100, 0, 0x2000);   // hidden
    Video(0x0003);
    EXPECT_EQ(Cell(0, 0), 0x0720);
    EXPECT_EQ(Cell(79, 24), 0x0720);
    EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorPositions), 0);
    // Cursor positions take one word per page, so page 3 is 6 bytes in.
    EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorPositions + 6), 0);
    EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorShape), 0x0607);

    // Bit 7 of the mode keeps the memory.
    FillPattern();
    Video(0x0083);
    EXPECT_EQ(Cell(5, 5), Pattern(5, 5));
}

TEST_F(MachineVideoTest, ModeSevenUsesTheMonochromeSegment)
{
    Video(0x0007);
    EXPECT_EQ(PeekByte(biosDataSegment, bdaVideoMode), 7);
    EXPECT_EQ(PeekWord(monoTextSegment, 0), 0x0720);
    // 4Dh is the letter M and 0Fh its attribute. The word goes only into the monochrome segment,
    // so the host can show it only if the page is taken from there. Host cells count from 1.
    PokeWord(monoTextSegment, 0, 0x0F4D);
    WaitLikeAProgram(host);
    EXPECT_EQ(host.CharAt(1, 1), 'M');
    EXPECT_EQ(host.AttrAt(1, 1), 0x0F);
}

TEST_F(MachineVideoTest, CursorPositionAndShapeAreKeptPerPage)
{
    // The two pages get different positions, so a cursor shared between them would fail one of the
    // reads below.
    Video(0x0200, 0x0000, 0, HighLow(12, 40));
    Video(0x0200, 0x0100, 0, HighLow(3, 7));
    Video(0x0100, 0, 0x0D0E);
    const Registers page0 = Video(0x0300, 0x0000);
    const Registers page1 = Video(0x0300, 0x0100);
    EXPECT_EQ(page0.dx, HighLow(12, 40));
    EXPECT_EQ(page1.dx, HighLow(3, 7));
    EXPECT_EQ(page0.cx, 0x0D0E);
    EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorPositions), HighLow(12, 40));
    EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorShape), 0x0D0E);
}

TEST_F(MachineVideoTest, WriteCharacterRepeatsAtTheCursorWithoutMovingIt)
{
    Video(0x0200, 0, 0, HighLow(2, 78));
    // BL is the attribute and CX the repeat count. Cells 77 on row 2 and 3 on row 3 are checked as
    // the untouched neighbours of the run.
    Video(0x0900 | 0xDB, 0x001E, 5);   // five cells: two on row 2, three on row 3
    EXPECT_EQ(Cell(77, 2), 0x0720);
    EXPECT_EQ(Cell(78, 2), 0x1EDB);
    EXPECT_EQ(Cell(79, 2), 0x1EDB);
    EXPECT_EQ(Cell(0, 3), 0x1EDB);
    EXPECT_EQ(Cell(2, 3), 0x1EDB);
    EXPECT_EQ(Cell(3, 3), 0x0720);
    EXPECT_EQ(Video(0x0300).dx, HighLow(2, 78));
}

TEST_F(MachineVideoTest, WriteCharacterStopsAtThePageEnd)
{
    Video(0x0200, 0, 0, HighLow(24, 78));
    // 65535 repeats are asked for, but only two cells are left from column 78 of the last row.
    Video(0x0900 | 'x', 0x0070, 0xFFFF);
    EXPECT_EQ(Cell(78, 24), 0x7078);
    EXPECT_EQ(Cell(79, 24), 0x7078);
    // Page 1 starts 4096 bytes in; the 4000-byte page 0 must not run into its gap or it.
    EXPECT_EQ(PeekWord(colourTextSegment, 4000), 0x0720);
    EXPECT_EQ(PeekWord(colourTextSegment, 4096), 0x0720);
}

TEST_F(MachineVideoTest, ScrollMovesOnlyTheWindow)
{
    // Window columns 10..19, rows 5..9 (0-based); the fill attribute is 4Eh.
    struct ScrollCase
    {
        const char* what;
        std::uint8_t function;
        std::uint8_t lines;
        int shift;
    };
    // After the scroll a row shows what stood at row + shift. Up one, row 5 shows old row 6, while
    // row 9 would need row 10, outside the window, and is filled. A shift of 5, the window's
    // height, puts every source outside, so it stands for clearing.
    constexpr ScrollCase cases[] = {
        {"up one", 0x06, 1, 1},
        {"up two", 0x06, 2, 2},
        {"down one", 0x07, 1, -1},
        {"up zero clears", 0x06, 0, 5},
        {"down zero clears", 0x07, 0, -5},
        {"more than the height clears", 0x06, 9, 5},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The pattern is drawn again for each case, because the expected cells are worked out from
        // an unscrolled page.
        FillPattern();
        // For a scroll BH is the fill attribute, not a page. CX and DX are the top left and bottom
        // right corners, both inside the window.
        Video(HighLow(c.function, c.lines), 0x4E00, HighLow(5, 10), HighLow(9, 19));
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) {
                const bool inside = row >= 5 && row <= 9 && column >= 10 && column <= 19;
                const int source = row + c.shift;
                std::uint16_t expected = Pattern(column, row);
                if (inside)
                    expected = source >= 5 && source <= 9 ? Pattern(column, source) : 0x4E20;
                ASSERT_EQ(Cell(column, row), expected) << "column " << column << " row " << row;
            }
    }
}

TEST_F(MachineVideoTest, ScrollCornersBeyondTheScreenAreCutToIt)
{
    FillPattern();
    // Zero lines clears the window. The corner FFFFh means row 255, column 255 and has to be cut
    // to row 24, column 79.
    Video(0x0600, 0x1700, HighLow(20, 70), 0xFFFF);
    EXPECT_EQ(Cell(70, 20), 0x1720);
    EXPECT_EQ(Cell(79, 24), 0x1720);
    EXPECT_EQ(Cell(69, 24), Pattern(69, 24));
    EXPECT_EQ(PeekWord(colourTextSegment, 4000), 0x0720) << "nothing cleared past the page";
}

TEST_F(MachineVideoTest, HostSeesThePageAndCursorOnlyWhenTheyChange)
{
    // Gets the first picture out of the way, so that the counts below measure only later changes.
    WaitLikeAProgram(host);
    const int first = host.PresentCount();
    EXPECT_GE(first, 1);
    // Writes straight into memory at offset 160, the start of the second row. No video call
    // reports these cells, so the machine has to notice the change itself.
    std::memcpy(MemoryAt(colourTextSegment, 160), "H\x1Ei\x1E", 4);
    Video(0x0200, 0, 0, HighLow(1, 2));
    Video(0x0100, 0, 0x2000);
    EXPECT_EQ(host.PresentCount(), first) << "video calls do not show half-drawn pages";
    AllowInterrupts();
    EXPECT_EQ(host.PresentCount(), first) << "a program that just drew is still busy";
    WaitLikeAProgram(host);
    EXPECT_EQ(host.PresentCount(), first + 1);
    EXPECT_EQ(host.Row(2).substr(0, 3), "Hi ");
    EXPECT_EQ(host.AttrAt(1, 2), 0x1E);
    EXPECT_EQ(host.CursorColumn(), 3);
    EXPECT_EQ(host.CursorRow(), 2);
    EXPECT_EQ(host.CursorShape(), 0x2000);
    // A rest with nothing changed must not show the page again.
    WaitLikeAProgram(host);
    EXPECT_EQ(host.PresentCount(), first + 1);
    Video(0x0200, 0, 0, HighLow(1, 3));
    WaitLikeAProgram(host);
    EXPECT_EQ(host.PresentCount(), first + 2) << "a cursor move alone is shown";
    EXPECT_EQ(host.CursorColumn(), 4);
}

TEST_F(MachineVideoTest, MemoryIsAddressedBySegmentAndOffset)
{
    // An address is segment * 16 + offset. B800:0010, B801:0000 and B000:8010 all come to B8010h,
    // and the low byte 34h is stored first.
    PokeWord(0xB800, 0x0010, 0x1234);
    EXPECT_EQ(PeekWord(0xB801, 0x0000), 0x1234);
    EXPECT_EQ(PeekByte(0xB000, 0x8010), 0x34);
    EXPECT_EQ(MemoryAt(0xB800, 0x0010), MemoryAt(0xB801, 0));
    // FFFF0h + FFFFh is 10FFEFh, which lies above the first megabyte.
    PokeByte(0xFFFF, 0xFFFF, 0x5A);   // the highest address a segment reaches
    EXPECT_EQ(PeekByte(0xFFFF, 0xFFFF), 0x5A);
}

}   // namespace
