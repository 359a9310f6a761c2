// The keys terminals name in their sequences, as the words a PC BIOS files for
// them: the tables of the legacy forms and the progressive keyboard protocol's.
#include "hosts/terminal_keys.h"

#include "machine/bios_keys.h"
#include "machine/cp437.h"
#include "machine/machine.h"

namespace
{

// Sets event to the key, for the one line that decides it.
bool Is(HostEvent& event, const HostEvent& key)
{
    event = key;
    return true;
}

// The grey cursor block as an enhanced BIOS files it: plain and with Ctrl the
// character is E0h, with Alt it is 0.
struct GreyKey
{
    std::uint8_t scan, ctrlScan, altScan;
};
constexpr GreyKey greyKeys[10] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

}   // namespace

// Modifier bits as terminals count them, one less than the parameter: 1 Shift,
// 2 Alt, 4 Ctrl, 8 Meta (taken as Alt).
HostEvent NamedKeyEvent(NamedKey key, int modifiers)
{
    const bool shift = (modifiers & 1) != 0;
    const bool alt = (modifiers & (2 | 8)) != 0;
    const bool ctrl = (modifiers & 4) != 0;
    HostEvent event;
    event.kind = HostEventKind::key;
    event.shiftFlags =
        static_cast<std::uint16_t>((shift ? shiftFlag : 0) | (ctrl ? ctrlFlag : 0) | (alt ? altFlag : 0));
    const int k = static_cast<int>(key);
    if (key <= NamedKey::f12) {
        const int n = k + 1;
        event.keyWord = alt     ? AltFunctionKey(n)
                        : ctrl  ? CtrlFunctionKey(n)
                        : shift ? ShiftFunctionKey(n)
                                : FunctionKey(n);
    } else {
        // Shift does not change what the grey keys file, only the flags.
        const GreyKey& grey = greyKeys[k - static_cast<int>(NamedKey::home)];
        event.keyWord = alt ? HighLow(grey.altScan, 0) : HighLow(ctrl ? grey.ctrlScan : grey.scan, 0xE0);
    }
    return event;
}

HostEvent KeyWordEvent(std::uint16_t keyWord, std::uint16_t shiftFlags)
{
    HostEvent event;
    event.kind = HostEventKind::key;
    event.keyWord = keyWord;
    event.shiftFlags = shiftFlags;
    return event;
}

static std::uint8_t ScanOf(std::uint8_t character)
{
    return static_cast<std::uint8_t>(BiosKeyForCharacter(character) >> 8);
}

bool IsLetter(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Control bytes the way the keys that send them arrive from the BIOS; DEL is
// what most terminals send for Backspace.
HostEvent ControlKey(std::uint8_t c)
{
    if (c == 0x7F || c == 0x08)
        return KeyWordEvent(keyBackspace);
    if (c == 0x09 || c == 0x0D || c == 0x1B)
        return KeyWordEvent(BiosKeyForCharacter(c));
    return KeyWordEvent(BiosKeyForCharacter(c), ctrlFlag);
}

// Alt with a printable key: 0 and the key's scan code; the number row has its
// own Alt scan codes (78h for 1 up to 83h for =).
HostEvent AltKeyEvent(std::uint8_t c)
{
    if (c == ' ')
        return KeyWordEvent(keySpace, altFlag);
    std::uint8_t scan = ScanOf(c);
    if (scan >= 0x02 && scan <= 0x0D)
        scan = static_cast<std::uint8_t>(scan + 0x76);
    return KeyWordEvent(HighLow(scan, 0), altFlag);
}

bool NamedKeyForTilde(int number, NamedKey& key, bool& shifted)
{
    struct TildeKey
    {
        std::uint8_t number;
        NamedKey key;
        bool shifted;
    };
    // xterm and tmux, the Linux console (Shift+F3..F10 as 25~..34~) and rxvt's Home 7~ / End 8~.
    constexpr TildeKey tildeKeys[] = {
        {1, NamedKey::home, false}, {2, NamedKey::insert, false}, {3, NamedKey::del, false},
        {4, NamedKey::end, false},  {5, NamedKey::pageUp, false}, {6, NamedKey::pageDown, false},
        {7, NamedKey::home, false}, {8, NamedKey::end, false},    {11, NamedKey::f1, false},
        {12, NamedKey::f2, false},  {13, NamedKey::f3, false},    {14, NamedKey::f4, false},
        {15, NamedKey::f5, false},  {17, NamedKey::f6, false},    {18, NamedKey::f7, false},
        {19, NamedKey::f8, false},  {20, NamedKey::f9, false},    {21, NamedKey::f10, false},
        {23, NamedKey::f11, false}, {24, NamedKey::f12, false},   {25, NamedKey::f3, true},
        {26, NamedKey::f4, true},   {28, NamedKey::f5, true},     {29, NamedKey::f6, true},
        {31, NamedKey::f7, true},   {32, NamedKey::f8, true},     {33, NamedKey::f9, true},
        {34, NamedKey::f10, true},
    };
    for (const TildeKey& t : tildeKeys) {
        if (t.number == number) {
            key = t.key;
            shifted = t.shifted;
            return true;
        }
    }
    return false;
}

// Final letters shared by CSI and SS3 forms: cursor keys, Home, End, F1-F4.
bool NamedKeyForLetter(std::uint8_t final, NamedKey& key)
{
    switch (final) {
    case 'A': key = NamedKey::up; return true;
    case 'B': key = NamedKey::down; return true;
    case 'C': key = NamedKey::right; return true;
    case 'D': key = NamedKey::left; return true;
    case 'H': key = NamedKey::home; return true;
    case 'F': key = NamedKey::end; return true;
    case 'P': key = NamedKey::f1; return true;
    case 'Q': key = NamedKey::f2; return true;
    case 'R': key = NamedKey::f3; return true;
    case 'S': key = NamedKey::f4; return true;
    default: return false;
    }
}

// The modifier parameter (2..16) as modifier bits; false when out of range.
bool KeyModifiers(int parameter, int& modifiers)
{
    if (parameter < 1 || parameter > 16)
        return false;
    modifiers = parameter - 1;
    return true;
}

// The progressive keyboard protocol's keypad and other functional keys, by
// their code in the private use area.
static bool KeypadKey(int code, HostEvent& event)
{
    constexpr int keypadZero = 57399;
    constexpr char keypadCharacters[] = "0123456789./*-+\r=,";
    if (code >= keypadZero && code < keypadZero + 18) {
        const auto c = static_cast<std::uint8_t>(keypadCharacters[code - keypadZero]);
        event = c == '\r' ? KeyWordEvent(keyEnter) : KeyWordEvent(BiosKeyForCharacter(c));
        return true;
    }
    // Left, Right, Up, Down, PgUp, PgDn, Home, End, Insert, Delete on the keypad.
    constexpr NamedKey keypadMoves[] = {NamedKey::left,   NamedKey::right,    NamedKey::up,   NamedKey::down,
                                        NamedKey::pageUp, NamedKey::pageDown, NamedKey::home, NamedKey::end,
                                        NamedKey::insert, NamedKey::del};
    constexpr int keypadLeft = 57417;
    if (code >= keypadLeft && code < keypadLeft + 10) {
        event = NamedKeyEvent(keypadMoves[code - keypadLeft], 0);
        return true;
    }
    return false;
}

// CSI code ; modifiers u: a key the legacy forms cannot tell apart (Escape, and
// keys with Ctrl or Alt), as the keys they stand for on a PC keyboard.
bool ProtocolKeyEvent(int code, int modifierParameter, HostEvent& event)
{
    if (modifierParameter < 1 || modifierParameter > 256)
        return false;
    // Caps Lock and Num Lock (64, 128) change nothing here; Super, Hyper and Meta count as Alt.
    const int bits = (modifierParameter - 1) & 63;
    const bool shift = (bits & 1) != 0;
    const bool alt = (bits & (2 | 8 | 16 | 32)) != 0;
    const bool ctrl = (bits & 4) != 0;
    if (KeypadKey(code, event))
        return true;
    switch (code) {
    case 27: return Is(event, ControlKey(0x1B));
    case 13: return Is(event, alt ? KeyWordEvent(0x1C00, altFlag) : KeyWordEvent(keyEnter));
    case 9:
        if (alt)
            return Is(event, KeyWordEvent(0xA500, altFlag));
        return Is(event, shift ? KeyWordEvent(keyShiftTab, shiftFlag) : KeyWordEvent(keyTab));
    case 8:
    case 127: return Is(event, alt ? KeyWordEvent(0x0E00, altFlag) : KeyWordEvent(keyBackspace));
    default: break;
    }
    if (code >= 0x20 && code < 0x7F) {
        const auto c = static_cast<std::uint8_t>(code);
        if (ctrl) {
            // Ctrl with a letter or one of @ [ \ ] ^ _ is the control byte it makes.
            const auto upper = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
            if (c == ' ' || (upper >= '@' && upper <= '_'))
                return Is(event, ControlKey(static_cast<std::uint8_t>(c == ' ' ? 0 : upper & 0x1F)));
            return false;
        }
        if (alt)
            return Is(event, AltKeyEvent(c));
        const auto typed = static_cast<std::uint8_t>(shift && c >= 'a' && c <= 'z' ? c - 0x20 : c);
        return Is(event, KeyWordEvent(BiosKeyForCharacter(typed)));
    }
    std::uint8_t byte = 0;
    if (code >= 0xA0 && !ctrl && !alt && UnicodeToCp437(static_cast<char32_t>(code), byte))
        return Is(event, KeyWordEvent(BiosKeyForCharacter(byte)));
    return false;
}
