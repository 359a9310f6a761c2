// The video BIOS of the stand-in machine: text modes only, with the BIOS data area
// kept the way a VGA BIOS keeps it, so the program can read its state from there.
#include <cassert>

#include "machine/machine.h"
#include "machine/machine_internal.h"

// Carries out the video calls of a text-mode BIOS on emulated memory. VideoInterrupt picks the
// work by the function number in AH, takes the arguments from the caller's registers and puts
// answers back there. Mode, columns, rows, page size, active page and cursors are held in the BIOS
// data area, not in variables here, so a value poked there changes what the next call does.
// SetVideoModeBios fills in that area, and the address helpers rely on it.
constexpr std::uint16_t bdaCrtcPort = 0x0063;
constexpr std::uint16_t normalCursorShape = 0x0607;
constexpr int maxPages = 8;

static bool IsTextMode(std::uint8_t mode)
{
    return mode <= 3 || mode == 7;
}

std::uint16_t DisplaySegment()
{
    return PeekByte(biosDataSegment, bdaVideoMode) == 7 ? monoTextSegment : colourTextSegment;
}

static int Columns()
{
    return PeekWord(biosDataSegment, bdaColumns);
}

static int Rows()
{
    return PeekByte(biosDataSegment, bdaRowsMinusOne) + 1;
}

// Depends on the page size the mode set stored: page 2 starts at 0x2000 with 80 columns, at 0x1000
// with 40.
static std::uint16_t PageStart(std::uint8_t page)
{
    return static_cast<std::uint16_t>(page * PeekWord(biosDataSegment, bdaPageSize));
}

// Two bytes per cell, character first, then attribute: with 80 columns, column 5 of row 2 lies (2
// * 80 + 5) * 2 = 330 bytes into its page.
static std::uint16_t CellOffset(std::uint16_t pageStart, int column, int row)
{
    return static_cast<std::uint16_t>(pageStart + (row * Columns() + column) * 2);
}

// Graphics modes cannot be shown on a text host; a request for one is ignored.
void SetVideoModeBios(std::uint8_t modeRequest)
{
    const std::uint8_t mode = modeRequest & 0x7F;
    if (!IsTextMode(mode))
        return;
    const bool wide = mode >= 2;
    PokeByte(biosDataSegment, bdaVideoMode, mode);
    PokeWord(biosDataSegment, bdaColumns, wide ? 80 : 40);
    // 25 rows of 80 cells take 4000 bytes and of 40 cells 2000, each rounded up to the next power
    // of two.
    PokeWord(biosDataSegment, bdaPageSize, wide ? 0x1000 : 0x0800);
    PokeWord(biosDataSegment, bdaPageOffset, 0);
    for (int page = 0; page < maxPages; ++page)
        PokeWord(biosDataSegment, static_cast<std::uint16_t>(bdaCursorPositions + 2 * page), 0);
    PokeWord(biosDataSegment, bdaCursorShape, normalCursorShape);
    PokeByte(biosDataSegment, bdaActivePage, 0);
    PokeWord(biosDataSegment, bdaCrtcPort, mode == 7 ? 0x03B4 : 0x03D4);
    PokeByte(biosDataSegment, bdaRowsMinusOne, 24);
    PokeWord(biosDataSegment, bdaCharHeight, 16);
    // Bit 7 of the request keeps video memory as it is, as on a VGA.
    if (modeRequest & 0x80)
        return;
    // The segment follows from the mode stored above, so the clearing has to come after that
    // store. 0x8000 bytes hold eight pages of 0x1000.
    std::uint8_t* cells = MemoryAt(DisplaySegment(), 0);
    for (std::uint32_t offset = 0; offset < 0x8000; offset += 2) {
        cells[offset] = ' ';
        cells[offset + 1] = 0x07;
    }
}

// Functions 06h and 07h: scroll the window by lines rows (0 or more than its height
// clears it), filling with blanks in attribute.
static void ScrollWindow(bool up, Registers& r)
{
    const int top = r.ch();
    const int left = r.cl();
    const int bottom = r.dh() < Rows() ? r.dh() : Rows() - 1;
    const int right = r.dl() < Columns() ? r.dl() : Columns() - 1;
    if (top > bottom || left > right)
        return;
    const int height = bottom - top + 1;
    const int lines = r.al() == 0 || r.al() > height ? height : r.al();
    const std::uint16_t segment = DisplaySegment();
    const std::uint16_t page = PeekWord(biosDataSegment, bdaPageOffset);
    const std::uint16_t blank = HighLow(r.bh(), ' ');
    // Rows are visited so that each source is read before it is overwritten. Scrolling rows 5..10
    // up by 2 copies 7 to 5 first and 10 to 8 last, then blanks 9 and 10; scrolling down starts
    // from the bottom instead.
    for (int i = 0; i < height; ++i) {
        const int row = up ? top + i : bottom - i;
        const int source = up ? row + lines : row - lines;
        const bool fromWindow = up ? source <= bottom : source >= top;
        for (int column = left; column <= right; ++column) {
            const std::uint16_t word = fromWindow ? PeekWord(segment, CellOffset(page, column, source)) : blank;
            PokeWord(segment, CellOffset(page, column, row), word);
        }
    }
}

// Functions 09h and 0Ah: count cells from the cursor on, never past the page's end.
static void WriteAtCursor(Registers& r, bool withAttribute)
{
    const std::uint8_t page = r.bh() & 7;
    const std::uint16_t cursor = PeekWord(biosDataSegment, static_cast<std::uint16_t>(bdaCursorPositions + 2 * page));
    // The cursor word has the row in its high byte and the column in its low byte: 0x0203 is cell
    // 2 * 80 + 3 = 163 with 80 columns.
    const int first = (cursor >> 8) * Columns() + (cursor & 0xFF);
    const int cells = Columns() * Rows();
    const std::uint16_t segment = DisplaySegment();
    const std::uint16_t start = PageStart(page);
    // A run goes on into the following row, and the stored cursor stays where it was.
    for (int cell = first; cell < cells && cell < first + r.cx; ++cell) {
        const std::uint16_t offset = static_cast<std::uint16_t>(start + cell * 2);
        PokeByte(segment, offset, r.al());
        if (withAttribute)
            PokeByte(segment, static_cast<std::uint16_t>(offset + 1), r.bl());
    }
}

void VideoInterrupt(Registers& r)
{
    switch (r.ah()) {
    case 0x00: SetVideoModeBios(r.al()); break;
    case 0x01: PokeWord(biosDataSegment, bdaCursorShape, r.cx); break;
    case 0x02:
        if (r.bh() < maxPages)
            PokeWord(biosDataSegment, static_cast<std::uint16_t>(bdaCursorPositions + 2 * r.bh()), r.dx);
        break;
    case 0x03:
        r.dx = PeekWord(biosDataSegment, static_cast<std::uint16_t>(bdaCursorPositions + 2 * (r.bh() & 7)));
        r.cx = PeekWord(biosDataSegment, bdaCursorShape);
        break;
    case 0x05:
        if (r.al() < maxPages) {
            PokeByte(biosDataSegment, bdaActivePage, r.al());
            // ScrollWindow finds the active page through this offset, so it must change together
            // with the page number.
            PokeWord(biosDataSegment, bdaPageOffset, PageStart(r.al()));
        }
        break;
    case 0x06:
    case 0x07: ScrollWindow(r.ah() == 0x06, r); break;
    case 0x08: {
        const std::uint8_t page = r.bh() & 7;
        const std::uint16_t cursor =
            PeekWord(biosDataSegment, static_cast<std::uint16_t>(bdaCursorPositions + 2 * page));
        // The cell's word lands with the character in AL and the attribute in AH.
        r.ax = PeekWord(DisplaySegment(), CellOffset(PageStart(page), cursor & 0xFF, cursor >> 8));
        break;
    }
    case 0x09:
    case 0x0A: WriteAtCursor(r, r.ah() == 0x09); break;
    case 0x0F:
        r.ax = HighLow(static_cast<std::uint8_t>(Columns()), PeekByte(biosDataSegment, bdaVideoMode));
        // BL is passed back in, so only BH changes.
        r.bx = HighLow(PeekByte(biosDataSegment, bdaActivePage), r.bl());
        break;
    default: break;
    }
}
