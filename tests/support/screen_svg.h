// A terminal's screen as an SVG picture: every cell's background and glyph in
// the colours the emulator shows, on a grid of 9 by 16 pixels per cell.
#pragma once

#include <string>

class PtyTerminal;

std::string ScreenSvg(const PtyTerminal& terminal);
