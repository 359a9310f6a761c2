// The text page as a terminal picture: what the terminal shows now, and the bytes
// that bring it to a new page. Only cells that changed are sent, with the fewest
// cursor moves and colour changes we can find; no I/O happens here.
#pragma once

#include <cstdint>
#include <string>

#include "machine/backend.h"

enum class ColourMode : std::uint8_t
{
    ansi16,
    palette256,
    trueColour
};

// COLORTERM truecolor/24bit gives 24-bit colour; a TERM naming 256color the fixed
// palette entries; anything else the 16 ANSI colours. Either may be null.
ColourMode ColourModeFor(const char* term, const char* colorTerm);

// The Linux console has a cursor-size sequence of its own and would print the
// "q" of the common one on the screen.
bool IsLinuxConsole(const char* term);

enum class CursorLook : std::uint8_t
{
    hidden,
    underline,
    block
};

// Bit 5 of the start line hides the cursor; a shape of three or more scan lines
// (0D11h, 0007h) reads as the insert block, a thinner one (0D0Eh, 0607h) as the
// normal underline.
CursorLook CursorLookFor(std::uint16_t cursorShape);

struct TerminalPicture
{
    ColourMode colourMode = ColourMode::ansi16;
    bool linuxConsole = false;            // cursor shapes in the Linux console's form
    bool valid = false;                   // false: the terminal shows something else, repaint all
    std::uint8_t shown[pageBytes] = {};   // the page the terminal shows when valid
    int cursorColumn = -1;                // the terminal's cursor, 0-based; -1 not known
    int cursorRow = -1;
    int penAttribute = -1;    // the attribute whose colours are in force; -1 not known
    int cursorVisible = -1;   // 1 shown, 0 hidden, -1 not known
    int cursorStyle = -1;     // the CursorLook of the shape in force; -1 not known
    // Where the page stands: the 0-based terminal cell of its top left cell. On a
    // terminal of 24 rows top is -1 and the page's first row (a frame line on
    // every screen) is not shown; on a larger one the page stands centred.
    int left = 0;
    int top = 0;
    bool margin = false;   // the terminal is larger than the page: blank it in black
    // The locale names a character set that is not UTF-8: glyphs go out as the
    // DEC line-drawing set and ASCII, never as bytes from 80h up.
    bool narrowGlyphs = false;
    int lineDrawingOn = -1;   // the line-drawing set is in force (1) or ASCII (0); -1 not known
};

// Where a page of 80 x 25 stands in a terminal of columns x rows (at least 80 x 24).
void PlacePage(TerminalPicture& picture, int columns, int rows);

// True when the locale (LC_ALL, else LC_CTYPE, else LANG) explicitly names a
// character set other than UTF-8; unset, C and POSIX keep UTF-8. Any may be null.
bool LocaleIsNarrow(const char* lcAll, const char* lcCtype, const char* lang);

// Forgets what the terminal shows, so the next RenderPage repaints everything.
void InvalidatePicture(TerminalPicture& picture);

// Appends to out what makes the terminal show page (pageBytes, character then
// attribute) with the cursor at the 0-based cell in cursorShape, and records it.
void RenderPage(TerminalPicture& picture, const std::uint8_t* page, int cursorColumn, int cursorRow,
                std::uint16_t cursorShape, std::string& out);

// Appends a short notice, fitted to columns x rows, that the terminal is too
// small for the page (smaller than 80 x 24); the next RenderPage repaints everything.
void RenderSmallTerminalNotice(TerminalPicture& picture, int columns, int rows, std::string& out);
