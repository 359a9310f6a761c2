// Code page 437 as a text screen shows it: one Unicode character for each of the
// 256 bytes, the glyphs of the control range included, and the way back for typing.
#pragma once

#include <cstdint>

// The character the screen shows for byte; 00h shows as a space.
char32_t Cp437ToUnicode(std::uint8_t byte);

// Writes the UTF-8 form of byte's character to out (room for 3 bytes) and
// returns its length, 1 to 3.
int Cp437ToUtf8(std::uint8_t byte, char* out);

// The byte a typed character stands for, when code page 437 has it. Only the
// printable bytes 20h-7Eh and 80h-FFh count: the glyphs of the control range
// are control keys on a PC keyboard, not characters one types.
bool UnicodeToCp437(char32_t character, std::uint8_t& byte);

// For a terminal whose character set is not UTF-8: the one byte that shows
// byte's glyph best. With lineDrawing set, it is a character of the DEC
// line-drawing set (lines, corners, shades, the diamond); otherwise plain ASCII,
// the nearest there is. Never a byte outside 20h-7Eh.
char Cp437ToNarrow(std::uint8_t byte, bool& lineDrawing);
