// What the renderer sends, read back through a real terminal emulator: the page
// appears exactly, in every colour mode, and a change sends only what changed.
#include "hosts/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "machine/cp437.h"
#include "support/pty_terminal.h"

namespace
{

// One text page as the renderer takes it: cells row by row, two bytes each, the character first
// and its attribute second.
struct Page
{
    std::uint8_t bytes[pageBytes] = {};

    Page(std::uint8_t character = ' ', std::uint8_t attribute = 0x07)
    {
        for (int i = 0; i < pageBytes; i += 2) {
            bytes[i] = character;
            bytes[i + 1] = attribute;
        }
    }
    // 1-based column and row, as the screen counts.
    void Put(int column, int row, std::uint8_t character, std::uint8_t attribute)
    {
        // Nothing checks the range, so callers must stay on the page. With 80 columns, column 10
        // of row 5 gives (4 * 80 + 9) * 2 = 658, and column 81 would land in the first cell of the
        // next row.
        const int at = ((row - 1) * pageColumns + column - 1) * 2;
        bytes[at] = character;
        bytes[at + 1] = attribute;
    }
    void Write(int column, int row, const char* text, std::uint8_t attribute)
    {
        for (int i = 0; text[i] != 0; ++i)
            Put(column + i, row, static_cast<std::uint8_t>(text[i]), attribute);
    }
};

// Indexed by the four-bit colour of an attribute. Entry 6 is the odd one: its green is 0x55 and
// not 0xAA, which makes it brown and not dark yellow.
constexpr TerminalRgb cgaRgb[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// The same sixteen colours as indexes into the xterm 256-colour palette. Entries 16 to 231 form a
// 6 x 6 x 6 cube, so brown is 16 + 36 * 3 + 6 * 1 + 0 = 130; the two greys, 248 and 240, come from
// the grey ramp above the cube.
constexpr int cgaPalette256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// ANSI numbers colours with red in the lowest bit and blue in the third, the reverse of the
// attribute's order, so blue 1 becomes 4 and brown 6 becomes 3. The bright bit keeps its place.
constexpr int cgaAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Pairs the renderer's memory of what it has sent with an emulator that received it. Each
// difference is computed against that memory, so bytes rendered from the picture must also reach
// the emulator, or later comparisons would fail for the wrong reason.
class TerminalScreenTest : public testing::Test
{
protected:
    void SetUp() override { emulator.StartEmulator(80, 25); }

    void Begin(ColourMode mode)
    {
        // Only the renderer's memory is reset; the emulator keeps whatever it showed before. The
        // next render must therefore send a complete picture. Options such as narrowGlyphs or
        // linuxConsole have to be set after this call, since it puts them back to their defaults.
        picture = TerminalPicture{};
        picture.colourMode = mode;
    }
    // The cursor counts from 0 here, unlike the 1-based columns and rows of Page. The default
    // shape 0x2000 hides it, so tests about cells need not care where it stands.
    std::string Render(const Page& page, int cursorColumn = 0, int cursorRow = 0, std::uint16_t shape = 0x2000)
    {
        std::string out;
        RenderPage(picture, page.bytes, cursorColumn, cursorRow, shape, out);
        emulator.Feed(out);
        return out;
    }
    // Every cell of the emulator against the page, colours as the mode sends them.
    void ExpectEmulatorShows(const Page& page, ColourMode mode)
    {
        for (int row = 1; row <= pageRows; ++row) {
            for (int column = 1; column <= pageColumns; ++column) {
                const int at = ((row - 1) * pageColumns + column - 1) * 2;
                const TerminalCell cell = emulator.Cell(column, row);
                // The low four bits are the foreground, the next three the background and the top
                // bit is blink. Attribute 0x9E gives foreground 14, background 1 and blinking.
                const int foreground = page.bytes[at + 1] & 0x0F;
                const int background = page.bytes[at + 1] >> 4 & 0x07;
                SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
                // A fatal assertion leaves only this helper, not the test that called it. A caller
                // that loops must check for that itself if it wants to stop at the first wrong
                // cell.
                ASSERT_EQ(cell.character, Cp437ToUnicode(page.bytes[at]));
                // A blank shows only its background; what else it carries is unseen.
                const std::uint8_t c = page.bytes[at];
                const bool blank = c == 0x00 || c == 0x20 || c == 0xFF;
                if (!blank) {
                    ASSERT_EQ(cell.blink, (page.bytes[at + 1] & 0x80) != 0);
                }
                if (mode == ColourMode::trueColour) {
                    if (!blank) {
                        ASSERT_EQ(RgbText(cell.foreground), RgbText(cgaRgb[foreground]));
                    }
                    ASSERT_EQ(RgbText(cell.background), RgbText(cgaRgb[background]));
                } else {
                    // Both indexed modes are compared by palette number, not by RGB, because the
                    // number is what the renderer picks.
                    const int* table = mode == ColourMode::palette256 ? cgaPalette256 : cgaAnsi;
                    if (!blank) {
                        ASSERT_EQ(cell.foregroundIndex, table[foreground]);
                    }
                    ASSERT_EQ(cell.backgroundIndex, table[background]);
                }
            }
        }
    }

    PtyTerminal emulator;
    TerminalPicture picture;
};

TEST_F(TerminalScreenTest, FirstPictureShowsEveryByteAndColourExactly)
{
    for (ColourMode mode : {ColourMode::trueColour, ColourMode::palette256, ColourMode::ansi16}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Begin(mode);
        Page page;
        // Each value serves as character and attribute at once, 64 to a row: byte 200 goes to
        // column 9 of row 4.
        for (int b = 0; b < 256; ++b)
            page.Put(b % 64 + 1, b / 64 + 1, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b));
        // The block above leaves the foregrounds of its blank characters unchecked. An 'x' is
        // never blank, so here all 256 attributes have foreground, background and blink compared.
        // They take rows 10 to 13, clear of the first block.
        for (int attribute = 0; attribute < 256; ++attribute)
            page.Put(attribute % 80 + 1, 10 + attribute / 80, 'x', static_cast<std::uint8_t>(attribute));
        Render(page);
        ExpectEmulatorShows(page, mode);
    }
}

TEST_F(TerminalScreenTest, BrownArrivesAsBrownInEachColourMode)
{
    struct ModeCase
    {
        ColourMode mode;
        const char* foreground;
        const char* background;
    };
    // Parameters of the colour escape sequences: 38 and 48 introduce an extended foreground or
    // background, while the sixteen-colour form adds the ANSI number 3 to 30 or 40.
    constexpr ModeCase cases[] = {
        {ColourMode::trueColour, "38;2;170;85;0", "48;2;170;85;0"},
        {ColourMode::palette256, "38;5;130", "48;5;130"},
        {ColourMode::ansi16, "33", "43"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.foreground);
        Begin(c.mode);
        Page page;
        page.Put(1, 1, 'B', 0x06);
        page.Put(2, 1, 'b', 0x60);
        const std::string out = Render(page);
        EXPECT_NE(out.find(c.foreground), std::string::npos);
        EXPECT_NE(out.find(c.background), std::string::npos);
    }
    // And the emulator sees #AA5500 for the 24-bit form.
    Begin(ColourMode::trueColour);
    Page page;
    page.Put(1, 1, 'B', 0x06);
    Render(page);
    EXPECT_EQ(RgbText(emulator.Cell(1, 1).foreground), "#AA5500");
}

TEST_F(TerminalScreenTest, UnchangedPageSendsNothing)
{
    Begin(ColourMode::trueColour);
    Page page;
    page.Write(5, 5, "Hello", 0x1E);
    Render(page, 3, 4, 0x0D0E);
    // Cursor position and shape are repeated along with the page, so not even a cursor sequence is
    // due.
    EXPECT_EQ(Render(page, 3, 4, 0x0D0E), "");
}

TEST_F(TerminalScreenTest, TwoChangedLinesSendOnlyThoseLines)
{
    Begin(ColourMode::trueColour);
    Page page(' ', 0x17);
    for (int row = 1; row <= pageRows; ++row)
        page.Write(1, row, "Some text that fills a good part of the line, row after row", 0x17);
    const std::size_t wholePicture = Render(page).size();

    // A fresh emulator sees only what the second picture sends.
    PtyTerminal fresh;
    // It starts out blank, so a row the second picture leaves alone still reads as 80 spaces.
    fresh.StartEmulator(80, 25);
    page.Write(10, 5, "CHANGED", 0x4F);
    // These four letters differ from the "s a " they replace in every cell. A letter that matched
    // the old text might not be sent, and would then be missing from the fresh emulator.
    page.Write(20, 17, "also", 0x17);
    std::string out;
    RenderPage(picture, page.bytes, 0, 0, 0x2000, out);
    fresh.Feed(out);
    for (int row = 1; row <= pageRows; ++row) {
        SCOPED_TRACE(row);
        const std::string text = fresh.RowText(row);
        if (row == 5)
            EXPECT_EQ(text.substr(9, 7), "CHANGED");
        else if (row == 17)
            EXPECT_EQ(text.substr(19, 4), "also");
        else
            EXPECT_EQ(text, std::string(80, ' '));
    }
    // The difference must be less than a twentieth of the full picture, which leaves room for
    // moves and colours but not for resending rows that stayed the same.
    EXPECT_LT(out.size() * 20, wholePicture);
    // The full picture is still right.
    emulator.Feed(out);
    ExpectEmulatorShows(page, ColourMode::trueColour);
}

TEST_F(TerminalScreenTest, RandomEditsKeepTheTerminalEqualToThePage)
{
    // Scattered single cells, runs, gaps with and without colour changes, the
    // last column: the cheapest-move choices must never leave a cell wrong.
    std::mt19937 random(20240601);
    for (ColourMode mode : {ColourMode::trueColour, ColourMode::palette256, ColourMode::ansi16}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Begin(mode);
        Page page(' ', 0x07);
        Render(page);
        // The picture is not reset between rounds. Each difference builds on all earlier ones, and
        // an error in the renderer's memory can surface rounds later.
        for (int round = 0; round < 60; ++round) {
            const int edits = static_cast<int>(random() % 40) + 1;
            for (int e = 0; e < edits; ++e) {
                const int column = static_cast<int>(random() % 80) + 1;
                const int row = static_cast<int>(random() % 25) + 1;
                const int run = static_cast<int>(random() % 6) + 1;
                // About one run in four takes a random attribute and the rest the default, which
                // mixes gaps of one colour with gaps that need a colour change.
                const auto attribute = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0x07);
                // Runs are cut at column 80, because Put would carry them into the next row.
                for (int i = 0; i < run && column + i <= 80; ++i)
                    page.Put(column + i, row, static_cast<std::uint8_t>(random()), attribute);
            }
            // These are 0-based, so 0 to 79 and 0 to 24 cover the page. Moving the cursor every
            // round makes the next one start its moves from a different place.
            Render(page, static_cast<int>(random() % 80), static_cast<int>(random() % 25), 0x0D0E);
            // Stops at the first bad round; without the wrapper the loop would go on and report
            // the same damage again each round.
            ASSERT_NO_FATAL_FAILURE(ExpectEmulatorShows(page, mode));
        }
    }
}

// What an 8-bit terminal shows for a narrow glyph: ASCII as it is, the DEC
// line-drawing set's characters as their drawings (the emulator draws less-or-
// equal and greater-or-equal in their slanted forms).
char32_t NarrowShown(std::uint8_t byte)
{
    // Cp437ToNarrow sets this when its letter is to be read in the line-drawing set. Byte 0xC9
    // comes back as 'l' with the flag set and is shown as U+250C; without the flag the letter
    // stands for itself.
    bool lineDrawing = false;
    const char c = Cp437ToNarrow(byte, lineDrawing);
    if (!lineDrawing)
        return static_cast<char32_t>(c);
    struct Drawing
    {
        char letter;
        char32_t shown;
    };
    constexpr Drawing drawings[] = {
        {'`', U'\u25C6'}, {'a', U'\u2592'}, {'f', U'\u00B0'}, {'g', U'\u00B1'}, {'j', U'\u2518'},
        {'k', U'\u2510'}, {'l', U'\u250C'}, {'m', U'\u2514'}, {'n', U'\u253C'}, {'q', U'\u2500'},
        {'t', U'\u251C'}, {'u', U'\u2524'}, {'v', U'\u2534'}, {'w', U'\u252C'}, {'x', U'\u2502'},
        {'y', U'\u2A7D'}, {'z', U'\u2A7E'}, {'{', U'\u03C0'}, {'}', U'\u00A3'}, {'~', U'\u00B7'},
    };
    for (const Drawing& d : drawings)
        if (d.letter == c)
            return d.shown;
    // A line-drawing letter absent from the table ends up here, so the comparison with the
    // emulator fails unless that really shows a question mark.
    return U'?';
}

TEST_F(TerminalScreenTest, NarrowGlyphsKeepTheirCellsThroughEditsAndSendNoByteFromEightyUp)
{
    PtyTerminal narrow;
    narrow.StartEmulator(80, 25, true, false);
    Begin(ColourMode::ansi16);
    picture.narrowGlyphs = true;
    std::mt19937 random(20261222);
    Page page(' ', 0x07);
    std::string sent;
    for (int round = 0; round < 40; ++round) {
        // The first round draws as many runs as the page has cells, so the first picture is dense
        // with glyphs; later rounds are small edits on top of it.
        const int edits = round == 0 ? 2000 : static_cast<int>(random() % 40) + 1;
        for (int e = 0; e < edits; ++e) {
            const int column = static_cast<int>(random() % 80) + 1;
            const int row = static_cast<int>(random() % 25) + 1;
            const int run = static_cast<int>(random() % 6) + 1;
            for (int i = 0; i < run && column + i <= 80; ++i)
                page.Put(column + i, row, static_cast<std::uint8_t>(random()), 0x1E);
        }
        std::string out;
        RenderPage(picture, page.bytes, 0, 0, 0x2000, out);
        narrow.Feed(out);
        sent += out;
        for (int row = 1; row <= pageRows; ++row) {
            for (int column = 1; column <= pageColumns; ++column) {
                const std::uint8_t byte = page.bytes[((row - 1) * pageColumns + column - 1) * 2];
                SCOPED_TRACE(testing::Message() << "round " << round << " column " << column << " row " << row
                                                << " byte " << static_cast<int>(byte));
                // Byte 0 is expected as a space directly, without asking NarrowShown.
                ASSERT_EQ(narrow.Cell(column, row).character, byte == 0 ? U' ' : NarrowShown(byte));
            }
        }
    }
    // The cast matters: where char is signed, bytes from 0x80 up are negative and the comparison
    // would never find them.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }), 0);
    // Frame lines and corners, double or single, come from the line-drawing set.
    EXPECT_EQ(NarrowShown(0xC9), U'\u250C');
    EXPECT_EQ(NarrowShown(0xCD), U'\u2500');
    EXPECT_EQ(NarrowShown(0xB3), U'\u2502');
    // Glyphs with no drawing in that set fall back to a similar ASCII character.
    EXPECT_EQ(NarrowShown(0xAF), U'>');
    EXPECT_EQ(NarrowShown(0x18), U'^');
}

// The first variable that is set and not empty decides, in the order LC_ALL, LC_CTYPE, LANG. Only
// a character set named after the dot, other than UTF-8, counts as narrow; a name without one, or
// no variable at all, does not. An "@euro" suffix makes no difference.
TEST(TerminalLocaleTest, OnlyAnExplicitOtherCharacterSetIsNarrow)
{
    struct LocaleCase
    {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool narrow;
    };
    constexpr LocaleCase cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, "de_DE.utf8@euro", false},
        {nullptr, nullptr, "en_US", false},
        {nullptr, nullptr, "en_US.ISO-8859-1", true},
        {nullptr, nullptr, "ru_RU.KOI8-R", true},
        {nullptr, "en_US.ISO-8859-15", "en_US.UTF-8", true},
        {"C.UTF-8", "en_US.ISO-8859-1", nullptr, false},
        {"", "en_US.ISO-8859-1", "en_US.UTF-8", true},
        {"de_DE.ISO-8859-15@euro", nullptr, nullptr, true},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
                                        << (c.lang ? c.lang : "-"));
        EXPECT_EQ(LocaleIsNarrow(c.lcAll, c.lcCtype, c.lang), c.narrow);
    }
}

TEST_F(TerminalScreenTest, BlanksThatOnlyChangeAnUnseenForegroundAreNotSent)
{
    Begin(ColourMode::palette256);
    Page page(' ', 0x07);
    page.Write(1, 1, "a b", 0x30);
    Render(page);
    // The space between two letters of another colour needs no colour of its own.
    page.Write(1, 2, "x", 0x3F);
    // Background 3 matches both neighbours; only the foreground, 12, differs. Its palette number
    // is 203, the value searched for below.
    page.Put(2, 2, ' ', 0x3C);
    page.Write(3, 2, "y", 0x3F);
    const std::string out = Render(page);
    EXPECT_EQ(out.find("38;5;203"), std::string::npos) << out;
    // A blank whose foreground alone changes is left as it stands; a new background is not.
    page.Put(2, 1, ' ', 0x3E);
    // From 0x30 to 0x3E the background stays 3, so nothing visible changes; 0x40 moves it to 4 and
    // must be sent.
    EXPECT_EQ(Render(page), "");
    page.Put(2, 1, ' ', 0x40);
    EXPECT_NE(Render(page), "");
    ExpectEmulatorShows(page, ColourMode::palette256);
}

TEST_F(TerminalScreenTest, CursorStandsAtTheBiosCursorInTheAskedShape)
{
    struct ShapeCase
    {
        std::uint16_t shape;
        bool visible;
        TerminalCursorShape look;
    };
    // The high byte is the first scan line of the cursor and the low byte the last: 0x0D0E covers
    // two lines at the bottom, 0x0007 a full cell. Bit 0x2000 hides it whatever the lines say, as
    // 0x2D0E shows. For hidden shapes the look is not compared.
    constexpr ShapeCase cases[] = {
        {0x0D0E, true, TerminalCursorShape::underline}, {0x0D11, true, TerminalCursorShape::block},
        {0x2000, false, TerminalCursorShape::block},    {0x0607, true, TerminalCursorShape::underline},
        {0x0007, true, TerminalCursorShape::block},     {0x2D0E, false, TerminalCursorShape::block},
    };
    Begin(ColourMode::trueColour);
    Page page;
    page.Write(1, 1, "field", 0x07);
    int column = 0;
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.shape);
        // A new column each time means the position has to be sent again in every case. The six
        // steps end at 42, well inside the row.
        column += 7;
        Render(page, column, 12, c.shape);
        EXPECT_EQ(emulator.CursorVisible(), c.visible);
        if (c.visible) {
            EXPECT_EQ(emulator.CursorShape(), c.look);
            EXPECT_EQ(emulator.CursorColumn(), column + 1);
            EXPECT_EQ(emulator.CursorRow(), 13);
        }
    }
}

TEST_F(TerminalScreenTest, CursorStaysVisibleAfterCellsChangeUnderIt)
{
    Begin(ColourMode::trueColour);
    Page page;
    Render(page, 4, 2, 0x0D11);
    page.Write(1, 2, "typed", 0x70);
    // Sending cells moves the terminal's own cursor, so the render must bring it back. The shape
    // is the same as before, yet it must still end up visible and a block.
    Render(page, 5, 2, 0x0D11);
    EXPECT_TRUE(emulator.CursorVisible());
    EXPECT_EQ(emulator.CursorShape(), TerminalCursorShape::block);
    EXPECT_EQ(emulator.CursorColumn(), 6);
    EXPECT_EQ(emulator.CursorRow(), 3);
}

TEST_F(TerminalScreenTest, LinuxConsoleGetsItsOwnCursorSizes)
{
    struct ConsoleCase
    {
        std::uint16_t shape;
        const char* sent;
    };
    // The Linux console sets its cursor size with its own private sequence, 8 for a full block and
    // 2 for an underline. The usual shape sequence ends in " q", and the blank page cannot supply
    // that text by itself.
    constexpr ConsoleCase cases[] = {{0x0D11, "\x1b[?8c"}, {0x0D0E, "\x1b[?2c"}};
    Begin(ColourMode::ansi16);
    picture.linuxConsole = true;
    Page page;
    for (const ConsoleCase& c : cases) {
        std::string out;
        RenderPage(picture, page.bytes, 1, 1, c.shape, out);
        EXPECT_NE(out.find(c.sent), std::string::npos);
        EXPECT_EQ(out.find(" q"), std::string::npos);
    }
    EXPECT_TRUE(IsLinuxConsole("linux"));
    EXPECT_TRUE(IsLinuxConsole("linux-16color"));
    EXPECT_FALSE(IsLinuxConsole("xterm-256color"));
    EXPECT_FALSE(IsLinuxConsole(nullptr));
}

TEST_F(TerminalScreenTest, SmallTerminalNoticeFitsAndThePictureReturnsWhole)
{
    Begin(ColourMode::trueColour);
    // A shaded character fills every cell, so any trace of the notice left on the page would show
    // up in the comparison.
    Page page(0xB1, 0x1F);
    Render(page);

    PtyTerminal small;
    small.StartEmulator(30, 6);
    std::string out;
    // The notice overwrites the screen, so the picture passed in can no longer count as what the
    // terminal shows.
    RenderSmallTerminalNotice(picture, 30, 6, out);
    small.Feed(out);
    const std::string text = small.ScreenText();
    EXPECT_NE(text.find("80 x 24"), std::string::npos) << text;
    EXPECT_NE(text.find("30 x 6"), std::string::npos) << text;
    EXPECT_FALSE(small.CursorVisible());

    // Large enough again: everything is sent, not just a difference.
    emulator.Feed(out);
    Render(page);
    ExpectEmulatorShows(page, ColourMode::trueColour);
}

TEST(TerminalColourModeTest, ChosenFromTermAndColorterm)
{
    struct EnvironmentCase
    {
        const char* term;
        const char* colorTerm;
        ColourMode mode;
    };
    // COLORTERM wins when it is "truecolor" or "24bit", even with no TERM. Other values, such as
    // "yes" or an empty one, are ignored; then a 256color TERM selects the palette, and the
    // remaining cases fall to sixteen colours.
    constexpr EnvironmentCase cases[] = {
        {"xterm-256color", "truecolor", ColourMode::trueColour},
        {"xterm", "24bit", ColourMode::trueColour},
        {nullptr, "truecolor", ColourMode::trueColour},
        {"tmux-256color", nullptr, ColourMode::palette256},
        {"xterm-256color", "", ColourMode::palette256},
        {"xterm-256color", "yes", ColourMode::palette256},
        {"linux", nullptr, ColourMode::ansi16},
        {"xterm", nullptr, ColourMode::ansi16},
        {nullptr, nullptr, ColourMode::ansi16},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.term ? c.term : "-") << " " << (c.colorTerm ? c.colorTerm : "-"));
        EXPECT_EQ(ColourModeFor(c.term, c.colorTerm), c.mode);
    }
}

}   // namespace
