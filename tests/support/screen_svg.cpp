#include "support/screen_svg.h"

#include <cstdio>

#include "support/pty_terminal.h"

namespace
{

constexpr int cellWidth = 9;
constexpr int cellHeight = 16;
// Each run of glyphs is placed at its first cell only, since librsvg and
// ImageMagick ignore a position per glyph; the glyphs then stand on their cells
// because the font's advance is the cell's width: DejaVu Sans Mono advances
// 1233/2048 of its size, 9 pixels at this size (other monospaced fonts, about
// 0.6 of it, come within a pixel or two over a row).
constexpr char fontSize[] = "14.95";

std::string Colour(const TerminalRgb& rgb)
{
    // Exactly "#RRGGBB" and the terminating null: 1 + 6 + 1 = 8.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
    return text;
}

// Escapes the three characters that XML would take for markup, then encodes in one, two or three
// bytes.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c == U'&')
        out += "&amp;";
    else if (c == U'<')
        out += "&lt;";
    else if (c == U'>')
        out += "&gt;";
    else if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800) {
        // U+00E9 gives C3 A9: the top five bits go into the lead byte, the low six into the
        // second.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+2588 gives E2 96 88.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A cell's colours as seen: reverse video swaps them, an unset colour is the
// terminal's default (light grey on black).
void SeenColours(const TerminalCell& cell, std::string& foreground, std::string& background)
{
    foreground = cell.defaultForeground ? "#AAAAAA" : Colour(cell.foreground);
    background = cell.defaultBackground ? "#000000" : Colour(cell.background);
    if (cell.reverse)
        std::swap(foreground, background);
}

}   // namespace

std::string ScreenSvg(const PtyTerminal& terminal)
{
    const int width = terminal.Columns() * cellWidth;
    const int height = terminal.Rows() * cellHeight;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + ' ' +
                      std::to_string(height) + "\" font-family=\"DejaVu Sans Mono\" font-size=\"" + fontSize +
                      "\" stroke=\"none\">\n"
                      // ImageMagick's own renderer knows one family and strokes text
                      // unless told not to; browsers and librsvg take the fallbacks
                      // from the style sheet.
                      "<style>text { font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", monospace; }</style>\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
    for (int row = 1; row <= terminal.Rows(); ++row) {
        // Backgrounds in runs of one colour, then glyphs in runs of one colour.
        for (int column = 1; column <= terminal.Columns();) {
            std::string foreground, background;
            SeenColours(terminal.Cell(column, row), foreground, background);
            int end = column;
            for (std::string f, b; end < terminal.Columns(); ++end) {
                SeenColours(terminal.Cell(end + 1, row), f, b);
                if (b != background)
                    break;
            }
            if (background != "#000000")
                svg += "<rect x=\"" + std::to_string((column - 1) * cellWidth) + "\" y=\"" +
                       std::to_string((row - 1) * cellHeight) + "\" width=\"" +
                       std::to_string((end - column + 1) * cellWidth) + "\" height=\"" + std::to_string(cellHeight) +
                       "\" fill=\"" + background + "\"/>\n";
            column = end + 1;
        }
        for (int column = 1; column <= terminal.Columns();) {
            const TerminalCell cell = terminal.Cell(column, row);
            if (cell.character == U' ') {
                ++column;
                continue;
            }
            std::string foreground, background;
            SeenColours(cell, foreground, background);
            const int first = column;
            std::string glyphs;
            for (; column <= terminal.Columns(); ++column) {
                const TerminalCell next = terminal.Cell(column, row);
                std::string f, b;
                SeenColours(next, f, b);
                if (next.character == U' ' || f != foreground)
                    break;
                AppendUtf8(glyphs, next.character);
            }
            svg += "<text x=\"" + std::to_string((first - 1) * cellWidth) + "\" y=\"" +
                   std::to_string(row * cellHeight - 4) + "\" fill=\"" + foreground + "\">" + glyphs + "</text>\n";
        }
    }
    svg += "</svg>\n";
    return svg;
}
