// Key words as an enhanced keyboard BIOS files them in its buffer: scan code in the
// high byte, character in the low byte. Function and Alt keys carry character 0; the
// grey cursor block carries E0h, which the old int 16h functions turn into 0.
#pragma once

#include <cstdint>
#include <string_view>

constexpr std::uint16_t keyCtrlBreak = 0x0000;

constexpr std::uint16_t keyEscape = 0x011B;
constexpr std::uint16_t keyBackspace = 0x0E08;
constexpr std::uint16_t keyTab = 0x0F09;
constexpr std::uint16_t keyShiftTab = 0x0F00;
constexpr std::uint16_t keyEnter = 0x1C0D;
constexpr std::uint16_t keySpace = 0x3920;

// ---- Function keys ----

constexpr std::uint16_t keyF1 = 0x3B00;
constexpr std::uint16_t keyF2 = 0x3C00;
constexpr std::uint16_t keyF3 = 0x3D00;
constexpr std::uint16_t keyF4 = 0x3E00;
constexpr std::uint16_t keyF5 = 0x3F00;
constexpr std::uint16_t keyF6 = 0x4000;
constexpr std::uint16_t keyF7 = 0x4100;
constexpr std::uint16_t keyF8 = 0x4200;
constexpr std::uint16_t keyF9 = 0x4300;
constexpr std::uint16_t keyF10 = 0x4400;
constexpr std::uint16_t keyF11 = 0x8500;
constexpr std::uint16_t keyF12 = 0x8600;

constexpr std::uint16_t keyShiftF1 = 0x5400;
constexpr std::uint16_t keyShiftF2 = 0x5500;
constexpr std::uint16_t keyShiftF3 = 0x5600;
constexpr std::uint16_t keyShiftF4 = 0x5700;
constexpr std::uint16_t keyShiftF5 = 0x5800;
constexpr std::uint16_t keyShiftF6 = 0x5900;
constexpr std::uint16_t keyShiftF7 = 0x5A00;
constexpr std::uint16_t keyShiftF8 = 0x5B00;
constexpr std::uint16_t keyShiftF9 = 0x5C00;
constexpr std::uint16_t keyShiftF10 = 0x5D00;
constexpr std::uint16_t keyShiftF11 = 0x8700;
constexpr std::uint16_t keyShiftF12 = 0x8800;

constexpr std::uint16_t keyCtrlF1 = 0x5E00;   // Ctrl+F1..F10 run on to 6700h
constexpr std::uint16_t keyAltF1 = 0x6800;    // Alt+F1..F10 run on to 7100h

// n is 1..12; the four ranges are not contiguous past F10.
constexpr std::uint16_t FunctionKey(int n)
{
    return n <= 10 ? static_cast<std::uint16_t>(keyF1 + (n - 1) * 0x100)
                   : static_cast<std::uint16_t>(keyF11 + (n - 11) * 0x100);
}
constexpr std::uint16_t ShiftFunctionKey(int n)
{
    return n <= 10 ? static_cast<std::uint16_t>(keyShiftF1 + (n - 1) * 0x100)
                   : static_cast<std::uint16_t>(keyShiftF11 + (n - 11) * 0x100);
}
constexpr std::uint16_t CtrlFunctionKey(int n)
{
    return n <= 10 ? static_cast<std::uint16_t>(keyCtrlF1 + (n - 1) * 0x100)
                   : static_cast<std::uint16_t>(0x8900 + (n - 11) * 0x100);
}
constexpr std::uint16_t AltFunctionKey(int n)
{
    return n <= 10 ? static_cast<std::uint16_t>(keyAltF1 + (n - 1) * 0x100)
                   : static_cast<std::uint16_t>(0x8B00 + (n - 11) * 0x100);
}

// ---- Grey cursor block (E0h character) ----

constexpr std::uint16_t keyHome = 0x47E0;
constexpr std::uint16_t keyUp = 0x48E0;
constexpr std::uint16_t keyPageUp = 0x49E0;
constexpr std::uint16_t keyLeft = 0x4BE0;
constexpr std::uint16_t keyRight = 0x4DE0;
constexpr std::uint16_t keyEnd = 0x4FE0;
constexpr std::uint16_t keyDown = 0x50E0;
constexpr std::uint16_t keyPageDown = 0x51E0;
constexpr std::uint16_t keyInsert = 0x52E0;
constexpr std::uint16_t keyDelete = 0x53E0;

constexpr std::uint16_t keyCtrlLeft = 0x73E0;
constexpr std::uint16_t keyCtrlRight = 0x74E0;
constexpr std::uint16_t keyCtrlEnd = 0x75E0;
constexpr std::uint16_t keyCtrlPageDown = 0x76E0;
constexpr std::uint16_t keyCtrlHome = 0x77E0;
constexpr std::uint16_t keyCtrlPageUp = 0x84E0;

// ---- Number-pad cursor keys (Num Lock off: character 0) ----

constexpr std::uint16_t keyPadHome = 0x4700;
constexpr std::uint16_t keyPadUp = 0x4800;
constexpr std::uint16_t keyPadPageUp = 0x4900;
constexpr std::uint16_t keyPadLeft = 0x4B00;
constexpr std::uint16_t keyPadRight = 0x4D00;
constexpr std::uint16_t keyPadEnd = 0x4F00;
constexpr std::uint16_t keyPadDown = 0x5000;
constexpr std::uint16_t keyPadPageDown = 0x5100;
constexpr std::uint16_t keyPadInsert = 0x5200;
constexpr std::uint16_t keyPadDelete = 0x5300;

// ---- Letters with Alt and Ctrl ----

// The US keyboard scan code of letter 'A'..'Z' (either case); 0 for anything else.
constexpr std::uint8_t LetterScanCode(char letter)
{
    constexpr std::uint8_t codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return 0;
    return codes[letter - 'A'];
}

// Alt+letter: the letter's scan code with character 0 (Alt-A 1E00h).
constexpr std::uint16_t AltKey(char letter)
{
    return static_cast<std::uint16_t>(LetterScanCode(letter) << 8);
}

// Ctrl+letter: the letter's scan code with the control character (Ctrl-A 1E01h).
constexpr std::uint16_t CtrlKey(char letter)
{
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    return static_cast<std::uint16_t>(LetterScanCode(upper) << 8 | (upper - 'A' + 1));
}

constexpr std::uint16_t keyAltA = AltKey('A');
constexpr std::uint16_t keyAltX = AltKey('X');
constexpr std::uint16_t keyCtrlA = CtrlKey('A');

// Alt+1..Alt+0 on the top row (Alt-1 7800h .. Alt-0 8100h); n is 1..10, 10 for 0.
constexpr std::uint16_t AltDigitKey(int n)
{
    return static_cast<std::uint16_t>(0x7800 + (n - 1) * 0x100);
}

// ---- Conversions ----

// The word a typed character arrives as: the US keyboard's key for ASCII (shifted
// or not), the Ctrl combination for control characters, and scan code 0 for the
// other code page 437 characters, as Alt+number-pad typing gives them.
std::uint16_t BiosKeyForCharacter(std::uint8_t c);

// Script names, not case-sensitive: "Enter", "Esc", "Tab", "S-Tab", "Backspace",
// "Space", "Up" "Down" "Left" "Right" "Home" "End" "PgUp" "PgDn" "Ins" "Del" (grey
// block; "Pad-Up" etc. for the number pad), "F1".."F12", "S-F1" (Shift), "C-F1"
// (Ctrl), "A-F1" (Alt), "Alt-X", "Ctrl-A", "Alt-1", "Ctrl-Left", "Ctrl-Break",
// "Shift-"/"Ctrl-"/"Alt-" spelled out as well, and "0x1E00" for a raw word.
bool BiosKeyByName(std::string_view name, std::uint16_t& word);
