/*
 * Finds the key word, scan code high and character low, for either a typed byte or a key name from
 * a script. A byte is matched against special cases first, then the Ctrl range, then the printable
 * table. A name is tried whole, as hexadecimal, as a function key, and last as a modifier prefix
 * with a remainder, which the word builders in bios_keys.h turn into a value. Nothing here keeps
 * state between calls.
 */
#include "machine/bios_keys.h"

// Scan codes of the US keyboard for the printable ASCII characters 20h..7Eh, shifted
// and unshifted alike (a BIOS files the same scan code either way).
static constexpr std::uint8_t printableScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,   //  ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,   // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,   // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,   // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,   // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,         // x y z { | } ~
};

std::uint16_t BiosKeyForCharacter(std::uint8_t c)
{
    // Backspace, Tab and Enter must be picked out before the Ctrl range below, which covers their
    // codes too: 08h would come out as Ctrl-H, 2308h, instead of 0E08h.
    switch (c) {
    case 0x00: return 0x0300;   // Ctrl-@ on the 2 key
    case 0x08: return keyBackspace;
    case 0x09: return keyTab;
    case 0x0D: return keyEnter;
    case 0x1B: return keyEscape;
    case 0x1C: return 0x2B1C;   // Ctrl-backslash
    case 0x1D: return 0x1B1D;   // Ctrl-]
    case 0x1E: return 0x071E;   // Ctrl-^ on the 6 key
    case 0x1F: return 0x0C1F;   // Ctrl-_ on the minus key
    case 0x7F: return 0x0E7F;   // Ctrl-Backspace
    default: break;
    }
    if (c >= 0x01 && c <= 0x1A)
        return CtrlKey(static_cast<char>('A' + c - 1));
    // 'A' is 41h, so index 33 of the table, scan code 1Eh, giving 1E41h.
    if (c >= 0x20 && c <= 0x7E)
        return static_cast<std::uint16_t>(printableScanCodes[c - 0x20] << 8 | c);
    return c;
}

static char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

static bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// Takes a leading prefix (case-insensitive) off name.
static bool TakePrefix(std::string_view& name, std::string_view prefix)
{
    // At least one character must remain, so "Ctrl-" alone is refused. A failed try leaves name
    // untouched, which lets the caller go on to the next prefix.
    if (name.size() <= prefix.size() || !SameName(name.substr(0, prefix.size()), prefix))
        return false;
    name.remove_prefix(prefix.size());
    return true;
}

// "F1".."F12" -> 1..12, else 0.
static int FunctionNumber(std::string_view name)
{
    // Two digits at most, so n cannot pass 99. "F05" counts as 5; "F0" and "F13" give 0.
    if (name.size() < 2 || name.size() > 3 || Upper(name[0]) != 'F')
        return 0;
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n >= 1 && n <= 12 ? n : 0;
}

struct NamedKey
{
    const char* name;
    std::uint16_t word;
};

// Shifted Tab and the Ctrl cursor keys stand here whole, since the prefix path handles just
// function keys, letters and Alt digits. "C-Left" is therefore unknown while "Ctrl-Left" works.
static constexpr NamedKey plainNames[] = {
    {"Enter", keyEnter},
    {"Return", keyEnter},
    {"Esc", keyEscape},
    {"Escape", keyEscape},
    {"Tab", keyTab},
    {"Backspace", keyBackspace},
    {"BS", keyBackspace},
    {"Space", keySpace},
    {"Up", keyUp},
    {"Down", keyDown},
    {"Left", keyLeft},
    {"Right", keyRight},
    {"Home", keyHome},
    {"End", keyEnd},
    {"PgUp", keyPageUp},
    {"PageUp", keyPageUp},
    {"PgDn", keyPageDown},
    {"PageDown", keyPageDown},
    {"Ins", keyInsert},
    {"Insert", keyInsert},
    {"Del", keyDelete},
    {"Delete", keyDelete},
    {"Pad-Up", keyPadUp},
    {"Pad-Down", keyPadDown},
    {"Pad-Left", keyPadLeft},
    {"Pad-Right", keyPadRight},
    {"Pad-Home", keyPadHome},
    {"Pad-End", keyPadEnd},
    {"Pad-PgUp", keyPadPageUp},
    {"Pad-PgDn", keyPadPageDown},
    {"Pad-Ins", keyPadInsert},
    {"Pad-Del", keyPadDelete},
    {"Ctrl-Break", keyCtrlBreak},
    {"S-Tab", keyShiftTab},
    {"Shift-Tab", keyShiftTab},
    {"Ctrl-Left", keyCtrlLeft},
    {"Ctrl-Right", keyCtrlRight},
    {"Ctrl-Home", keyCtrlHome},
    {"Ctrl-End", keyCtrlEnd},
    {"Ctrl-PgUp", keyCtrlPageUp},
    {"Ctrl-PgDn", keyCtrlPageDown},
};

static bool HexWord(std::string_view text, std::uint16_t& word)
{
    // One to four digits may follow 0x, so the value fits 16 bits. word is written only once every
    // digit has passed.
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || Upper(text[1]) != 'X')
        return false;
    unsigned value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = Upper(text[i]);
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    word = static_cast<std::uint16_t>(value);
    return true;
}

// word changes only on success. Callers have to test the result, not word, because Ctrl-Break is
// itself the word 0.
bool BiosKeyByName(std::string_view name, std::uint16_t& word)
{
    for (const NamedKey& key : plainNames)
        if (SameName(name, key.name)) {
            word = key.word;
            return true;
        }
    if (HexWord(name, word))
        return true;
    if (const int n = FunctionNumber(name)) {
        word = FunctionKey(n);
        return true;
    }

    std::string_view rest = name;
    enum
    {
        shift,
        ctrl,
        alt
    } modifier;
    // "Shift-F1" does not begin with "S-", so the short try fails harmlessly and the long one gets
    // its turn.
    if (TakePrefix(rest, "S-") || TakePrefix(rest, "Shift-"))
        modifier = shift;
    else if (TakePrefix(rest, "C-") || TakePrefix(rest, "Ctrl-"))
        modifier = ctrl;
    else if (TakePrefix(rest, "A-") || TakePrefix(rest, "Alt-"))
        modifier = alt;
    else
        return false;

    if (const int n = FunctionNumber(rest)) {
        word = modifier == shift ? ShiftFunctionKey(n) : modifier == ctrl ? CtrlFunctionKey(n) : AltFunctionKey(n);
        return true;
    }
    // Past the function keys a single character must remain, and Shift has no form for it.
    if (rest.size() != 1 || modifier == shift)
        return false;
    const char c = rest[0];
    if (LetterScanCode(c) != 0) {
        // Ctrl-X gives 2D18h and Alt-X 2D00h, whichever case the letter has.
        word = modifier == ctrl ? CtrlKey(c) : AltKey(c);
        return true;
    }
    if (modifier == alt && c >= '0' && c <= '9') {
        // 0 ends the digit row, so it counts as 10: 7800h + 900h is 8100h.
        word = AltDigitKey(c == '0' ? 10 : c - '0');
        return true;
    }
    return false;
}
