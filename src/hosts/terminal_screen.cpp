/*
 * Turns text pages of character and attribute bytes into the escape sequences and glyphs that
 * update a terminal, appending them to the caller's string. RenderPage compares the new page with
 * the copy in TerminalPicture; each cell that must be sent goes through ReachCell, which gets the
 * cursor there, and PutCell, which sets colours and writes the glyph. The picture also mirrors the
 * terminal's cursor, pen and character set, so a piece already in force is not sent again. This
 * holds only while the output reaches the terminal whole and in order; after other writing there,
 * InvalidatePicture must come before the next RenderPage.
 */
#include "hosts/terminal_screen.h"

#include <charconv>
#include <cstring>

#include "machine/cp437.h"

struct CgaColour
{
    std::uint8_t red, green, blue;
    std::uint8_t ansi;      // the ANSI colour that stands for it: CGA counts blue first, ANSI red
    std::uint8_t palette;   // the nearest fixed entry of the 256-colour palette
};

// Indexed by a nibble of the attribute byte, so the order is CGA's. Entry 1 is blue and maps to
// ANSI 4; entry 4 is red and maps to ANSI 1.
constexpr CgaColour cgaColours[16] = {
    {0x00, 0x00, 0x00, 0, 16},  {0x00, 0x00, 0xAA, 4, 19},   {0x00, 0xAA, 0x00, 2, 34},   {0x00, 0xAA, 0xAA, 6, 37},
    {0xAA, 0x00, 0x00, 1, 124}, {0xAA, 0x00, 0xAA, 5, 127},  {0xAA, 0x55, 0x00, 3, 130},  {0xAA, 0xAA, 0xAA, 7, 248},
    {0x55, 0x55, 0x55, 8, 240}, {0x55, 0x55, 0xFF, 12, 63},  {0x55, 0xFF, 0x55, 10, 83},  {0x55, 0xFF, 0xFF, 14, 87},
    {0xFF, 0x55, 0x55, 9, 203}, {0xFF, 0x55, 0xFF, 13, 207}, {0xFF, 0xFF, 0x55, 11, 227}, {0xFF, 0xFF, 0xFF, 15, 231},
};

static bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

ColourMode ColourModeFor(const char* term, const char* colorTerm)
{
    // COLORTERM must match exactly and is asked first, so it wins over a TERM such as
    // xterm-256color.
    if (colorTerm != nullptr && (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
        return ColourMode::trueColour;
    if (Contains(term, "256color"))
        return ColourMode::palette256;
    return ColourMode::ansi16;
}

bool IsLinuxConsole(const char* term)
{
    // Only the first five characters count, so longer names that begin with linux match as well.
    return term != nullptr && std::strncmp(term, "linux", 5) == 0;
}

CursorLook CursorLookFor(std::uint16_t cursorShape)
{
    const int start = cursorShape >> 8;
    const int end = cursorShape & 0xFF;
    if ((start & 0x20) != 0)
        return CursorLook::hidden;
    // The scan lines are counted from the low five bits of the start. 0D0Eh gives 14 - 13 = 1, an
    // underline; 0D11h gives 17 - 13 = 4, a block. An end above the start is also a block.
    if (end - (start & 0x1F) >= 2 || end < (start & 0x1F))
        return CursorLook::block;
    return CursorLook::underline;
}

void PlacePage(TerminalPicture& picture, int columns, int rows)
{
    // Narrower terminals keep left at 0. 100 columns give left 10; 30 rows give top 2, 25 give 0
    // and 24 give -1. The picture stays valid here, so after a changed position the caller must
    // invalidate it, or RenderPage would send only differences to a page drawn elsewhere.
    picture.left = columns > pageColumns ? (columns - pageColumns) / 2 : 0;
    picture.top = rows >= pageRows ? (rows - pageRows) / 2 : rows - pageRows;
    picture.margin = columns > pageColumns || rows > pageRows;
}

static bool EqualsIgnoringCase(const char* text, std::size_t length, const char* word)
{
    // Only text is folded to lower case, so word must be given in lower case. The length is passed
    // because text may run on into a modifier.
    if (std::strlen(word) != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i])
            return false;
    }
    return true;
}

bool LocaleIsNarrow(const char* lcAll, const char* lcCtype, const char* lang)
{
    // A variable that is set but empty counts as unset and the next one decides.
    const char* locale = lcAll != nullptr && lcAll[0] != 0       ? lcAll
                         : lcCtype != nullptr && lcCtype[0] != 0 ? lcCtype
                                                                 : lang;
    if (locale == nullptr)
        return false;
    // language_TERRITORY.charset@modifier: only a named character set counts.
    const char* dot = std::strchr(locale, '.');
    if (dot == nullptr)
        return false;
    const char* charset = dot + 1;
    const char* at = std::strchr(charset, '@');
    // The modifier is cut off before comparing: de_DE.ISO-8859-1@euro leaves the ten characters
    // ISO-8859-1, which makes the locale narrow.
    const std::size_t length = at != nullptr ? static_cast<std::size_t>(at - charset) : std::strlen(charset);
    return !EqualsIgnoringCase(charset, length, "utf-8") && !EqualsIgnoringCase(charset, length, "utf8");
}

void InvalidatePicture(TerminalPicture& picture)
{
    // The value -1 equals no real state, so each later comparison fails and the piece is sent
    // afresh. Placement, colour mode and glyph choice are settings, not terminal state, and stay.
    picture.valid = false;
    picture.cursorColumn = -1;
    picture.cursorRow = -1;
    picture.penAttribute = -1;
    picture.cursorVisible = -1;
    picture.cursorStyle = -1;
    picture.lineDrawingOn = -1;
}

// ---- Writing pieces ----

static void AppendNumber(std::string& out, int number)
{
    // Twelve characters hold the longest int, a sign and ten digits. to_chars writes no
    // terminator, so its end pointer bounds the append.
    char digits[12];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

static int NumberLength(int number)
{
    // Right for 0 to 999, which is enough for a gap within one row.
    return number >= 100 ? 3 : number >= 10 ? 2 : 1;
}

static void AppendColour(std::string& out, ColourMode mode, int colour, bool background)
{
    // Writes only the parameters, without the opening ESC [ or the closing m, so that several can
    // share one sequence. In the ANSI mode colour 4 as foreground is 31, and colour 12, ANSI 9, is
    // 90 + 9 - 8 = 91.
    const CgaColour& c = cgaColours[colour];
    switch (mode) {
    case ColourMode::trueColour:
        out += background ? "48;2;" : "38;2;";
        AppendNumber(out, c.red);
        out += ';';
        AppendNumber(out, c.green);
        out += ';';
        AppendNumber(out, c.blue);
        break;
    case ColourMode::palette256:
        out += background ? "48;5;" : "38;5;";
        AppendNumber(out, c.palette);
        break;
    case ColourMode::ansi16:
        if (c.ansi < 8)
            AppendNumber(out, (background ? 40 : 30) + c.ansi);
        else
            AppendNumber(out, (background ? 100 : 90) + c.ansi - 8);
        break;
    }
}

// One SGR with just the parts that differ from the pen in force.
static void SetPen(TerminalPicture& picture, int attribute, std::string& out)
{
    // Equal attributes must leave here, because an empty ESC [ m would reset the pen. Any other
    // pair differs in foreground, background or blink, which together cover all eight bits, so at
    // least one parameter follows. From 07h to 1Fh in the ANSI mode the result is ESC [ 97;44 m.
    if (picture.penAttribute == attribute)
        return;
    const int foreground = attribute & 0x0F;
    const int background = attribute >> 4 & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    const int old = picture.penAttribute;
    out += "\x1b[";
    bool first = true;
    auto separate = [&] {
        if (!first)
            out += ';';
        first = false;
    };
    // With an unknown pen, 0 clears whatever was in force. Both colours then follow, and blink
    // needs no explicit switching off.
    if (old < 0) {
        out += '0';
        first = false;
    }
    if (old < 0 || (old & 0x0F) != foreground) {
        separate();
        AppendColour(out, picture.colourMode, foreground, false);
    }
    if (old < 0 || (old >> 4 & 0x07) != background) {
        separate();
        AppendColour(out, picture.colourMode, background, true);
    }
    if (blink && (old < 0 || (old & 0x80) == 0)) {
        separate();
        out += '5';
    } else if (!blink && old >= 0 && (old & 0x80) != 0) {
        separate();
        out += "25";
    }
    out += 'm';
    picture.penAttribute = attribute;
}

static void MoveTo(TerminalPicture& picture, int column, int row, std::string& out)
{
    // Takes page cells and adds the placement; the terminal counts from 1. With top -1, page row 1
    // lands on terminal row 1, so row + top must not be negative. A column parameter of 1 is the
    // default and is left out.
    out += "\x1b[";
    AppendNumber(out, row + picture.top + 1);
    if (column + picture.left > 0) {
        out += ';';
        AppendNumber(out, column + picture.left + 1);
    }
    out += 'H';
    picture.cursorColumn = column;
    picture.cursorRow = row;
}

// A blank glyph shows only its background: its foreground and blink are invisible,
// so they never need a colour change of their own.
static bool IsBlankGlyph(std::uint8_t c)
{
    return c == 0x00 || c == 0x20 || c == 0xFF;
}

static bool PenDrawsCell(int penAttribute, std::uint8_t character, std::uint8_t attribute)
{
    if (penAttribute == attribute)
        return true;
    // The mask 70h keeps the background alone: pen 07h may draw a space of attribute 0Eh, but not
    // one of 17h. An unknown pen draws nothing.
    return penAttribute >= 0 && IsBlankGlyph(character) && (penAttribute & 0x70) == (attribute & 0x70);
}

// Whether the terminal must be sent the cell: a blank that stays blank on the same
// background looks the same whatever its foreground.
static bool CellLooksDifferent(const std::uint8_t* shown, const std::uint8_t* page, int at)
{
    if (shown[at] == page[at] && shown[at + 1] == page[at + 1])
        return false;
    // 00h and the space are the same character on the terminal; FFh is another.
    const bool sameGlyph = shown[at] == page[at] || ((shown[at] | 0x20) == 0x20 && (page[at] | 0x20) == 0x20);
    // A cell going from 20h with 07h to 00h with 0Eh is not sent; going to 20h with 17h it is, as
    // the background changed.
    return !(sameGlyph && IsBlankGlyph(page[at]) && (shown[at + 1] & 0x70) == (page[at + 1] & 0x70));
}

// The bytes a glyph costs, switching character sets included.
static int GlyphCost(const TerminalPicture& picture, std::uint8_t c, int& lineDrawingOn)
{
    if (!picture.narrowGlyphs) {
        char utf8[3];
        return Cp437ToUtf8(c, utf8);
    }
    bool lineDrawing = false;
    Cp437ToNarrow(c, lineDrawing);
    // One byte for the glyph, plus three for ESC ( 0 or ESC ( B when the set must change.
    // lineDrawingOn is the caller's running copy, so estimating leaves the picture untouched.
    const int cost = lineDrawingOn == (lineDrawing ? 1 : 0) ? 1 : 4;
    lineDrawingOn = lineDrawing ? 1 : 0;
    return cost;
}

static void PutGlyph(TerminalPicture& picture, std::uint8_t c, std::string& out)
{
    if (!picture.narrowGlyphs) {
        char utf8[3];
        out.append(utf8, static_cast<std::size_t>(Cp437ToUtf8(c, utf8)));
        return;
    }
    bool lineDrawing = false;
    const char narrow = Cp437ToNarrow(c, lineDrawing);
    if (picture.lineDrawingOn != (lineDrawing ? 1 : 0)) {
        out += lineDrawing ? "\x1b(0" : "\x1b(B";
        picture.lineDrawingOn = lineDrawing ? 1 : 0;
    }
    out += narrow;
}

static void PutCell(TerminalPicture& picture, const std::uint8_t* page, int column, int row, std::string& out)
{
    const int at = (row * pageColumns + column) * 2;
    // The cursor must already stand on this cell. The pen comes before the glyph, since a terminal
    // colours characters as they arrive.
    if (!PenDrawsCell(picture.penAttribute, page[at], page[at + 1]))
        SetPen(picture, page[at + 1], out);
    PutGlyph(picture, page[at], out);
    // After the last column the terminal holds a pending wrap; where the cursor
    // then stands differs between terminals, so we stop trusting it.
    picture.cursorColumn = column + 1 < pageColumns ? column + 1 : -1;
}

// Gets the cursor to (column, row) on the way to a changed cell: by rewriting
// unchanged cells in between when they need no colour change and that is
// shorter, else by a forward move on the row, else by an absolute move.
static void ReachCell(TerminalPicture& picture, const std::uint8_t* page, int column, int row, std::string& out)
{
    if (picture.cursorRow == row && picture.cursorColumn == column)
        return;
    if (picture.cursorRow == row && picture.cursorColumn >= 0 && picture.cursorColumn < column) {
        const int gap = column - picture.cursorColumn;
        // The length of ESC [ C, with the number left out for a gap of 1. A gap of 5 costs 4
        // bytes, so five letters are skipped; a gap of 3 also costs 4, so three letters in the
        // pen's colours are rewritten.
        const int forwardCost = gap == 1 ? 3 : 3 + NumberLength(gap);
        int rewriteCost = 0;
        int lineDrawingOn = picture.lineDrawingOn;
        for (int c = picture.cursorColumn; c < column && rewriteCost <= forwardCost; ++c) {
            const int at = (row * pageColumns + c) * 2;
            if (!PenDrawsCell(picture.penAttribute, page[at], page[at + 1])) {
                // A cell that needs a colour change rules rewriting out by pushing the cost over
                // the limit.
                rewriteCost = forwardCost + 1;
                break;
            }
            rewriteCost += GlyphCost(picture, page[at], lineDrawingOn);
        }
        if (rewriteCost <= forwardCost) {
            // The cells rewritten lie left of the target, hence before the last column, so PutCell
            // keeps the cursor known and ends exactly on the target.
            for (int c = picture.cursorColumn; c < column; ++c)
                PutCell(picture, page, c, row, out);
            return;
        }
        out += "\x1b[";
        if (gap > 1)
            AppendNumber(out, gap);
        out += 'C';
        picture.cursorColumn = column;
        return;
    }
    MoveTo(picture, column, row, out);
}

static void ShowCursor(TerminalPicture& picture, bool visible, std::string& out)
{
    if (picture.cursorVisible == (visible ? 1 : 0))
        return;
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    picture.cursorVisible = visible ? 1 : 0;
}

static void SetCursorLook(TerminalPicture& picture, CursorLook look, std::string& out)
{
    // Hiding leaves cursorStyle alone, because the terminal's shape is not changed by it. When
    // shown, the shape goes out before the cursor appears.
    if (look == CursorLook::hidden) {
        ShowCursor(picture, false, out);
        return;
    }
    if (picture.cursorStyle != static_cast<int>(look)) {
        if (picture.linuxConsole)
            out += look == CursorLook::block ? "\x1b[?8c" : "\x1b[?2c";
        else
            out += look == CursorLook::block ? "\x1b[2 q" : "\x1b[4 q";
        picture.cursorStyle = static_cast<int>(look);
    }
    ShowCursor(picture, true, out);
}

// ---- Pictures ----

void RenderPage(TerminalPicture& picture, const std::uint8_t* page, int cursorColumn, int cursorRow,
                std::uint16_t cursorShape, std::string& out)
{
    // Kept in a local because valid becomes true before the function ends; while set, shown says
    // nothing about the screen and must not be compared.
    const bool repaintAll = !picture.valid;
    if (repaintAll) {
        // The area beyond the page, on a larger terminal, is left blank in black
        // (erasing fills with the colours in force).
        out += "\x1b[0";
        if (picture.margin) {
            out += ';';
            AppendColour(out, picture.colourMode, 0, true);
        }
        out += "m\x1b[2J";
        // The unknown pen and cursor make the first cell start with a full colour setting and an
        // absolute move.
        picture.penAttribute = -1;
        picture.cursorColumn = -1;
        picture.cursorRow = -1;
    }
    const CursorLook look = CursorLookFor(cursorShape);
    bool hiddenForDrawing = false;
    // Rows above the terminal's top (at 24 rows, the first) are not shown.
    const int firstShownRow = picture.top < 0 ? -picture.top : 0;
    for (int row = firstShownRow; row < pageRows; ++row) {
        const std::uint8_t* shownRow = picture.shown + row * pageColumns * 2;
        const std::uint8_t* newRow = page + row * pageColumns * 2;
        if (!repaintAll && std::memcmp(shownRow, newRow, pageColumns * 2) == 0)
            continue;
        for (int column = 0; column < pageColumns; ++column) {
            const int at = column * 2;
            if (!repaintAll && !CellLooksDifferent(shownRow, newRow, at))
                continue;
            if (!hiddenForDrawing) {
                // A cursor racing across the screen while cells are drawn flickers.
                ShowCursor(picture, false, out);
                hiddenForDrawing = true;
            }
            ReachCell(picture, page, column, row, out);
            PutCell(picture, page, column, row, out);
        }
    }
    // Copied after drawing, since the comparisons need the old page. Cells skipped as looking the
    // same, and rows above the terminal's top, are recorded too.
    std::memcpy(picture.shown, page, pageBytes);
    picture.valid = true;

    const int column = cursorColumn < 0 ? 0 : cursorColumn >= pageColumns ? pageColumns - 1 : cursorColumn;
    const int row = cursorRow < 0 ? 0 : cursorRow >= pageRows ? pageRows - 1 : cursorRow;
    // A cursor on a row the terminal does not show stays hidden.
    const CursorLook shownLook = row < firstShownRow ? CursorLook::hidden : look;
    // Moved before the cursor is shown, so it appears in its place. With the page, cursor cell and
    // shape unchanged, nothing is appended at all.
    if (shownLook != CursorLook::hidden && (picture.cursorColumn != column || picture.cursorRow != row))
        MoveTo(picture, column, row, out);
    SetCursorLook(picture, shownLook, out);
}

void RenderSmallTerminalNotice(TerminalPicture& picture, int columns, int rows, std::string& out)
{
    const bool narrow = picture.narrowGlyphs;
    InvalidatePicture(picture);
    out += "\x1b[0m\x1b[?25l\x1b[2J";
    // Line drawing may still be in force, and the notice's letters would come out as frame pieces.
    if (narrow)
        out += "\x1b(B";
    std::string notice = "Please make the terminal at least 80 x 24 characters; it has ";
    AppendNumber(notice, columns);
    notice += " x ";
    AppendNumber(notice, rows);
    notice += ". Escape backs out.";
    // Word-wrapped to the width, as many lines as fit.
    const int width = columns < 1 ? 1 : columns;
    int row = 0;
    std::size_t start = 0;
    while (start < notice.size() && row < rows) {
        // Each line breaks at the last space at or before the width, or inside a word longer than
        // the width. At width 20 the first line is "Please make the", as the space at 15 is the
        // last one up to 20. The width of at least 1 ensures progress.
        std::size_t end = start + static_cast<std::size_t>(width);
        if (end >= notice.size()) {
            end = notice.size();
        } else {
            const std::size_t space = notice.rfind(' ', end);
            if (space != std::string::npos && space > start)
                end = space;
        }
        out += "\x1b[";
        AppendNumber(out, row + 1);
        out += 'H';
        out.append(notice, start, end - start);
        start = end;
        while (start < notice.size() && notice[start] == ' ')
            ++start;
        ++row;
    }
    picture.cursorColumn = -1;
    picture.cursorRow = -1;
    // Invalidating made this unknown, but the hide sequence has been sent above, so the state is
    // known again.
    picture.cursorVisible = 0;
}
