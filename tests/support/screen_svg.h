// A terminal's screen as an SVG picture: every cell's background and glyph in
// the colours the emulator shows, on a grid of 9 by 16 pixels per cell. Glyphs
// stand in runs of one colour without a blank, each run one text element at
// its first cell, so that browsers, librsvg and ImageMagick draw it alike.
#pragma once

#include <string>

class PtyTerminal;

std::string ScreenSvg(const PtyTerminal& terminal);
