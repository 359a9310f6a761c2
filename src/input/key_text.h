// Keys as the program reads them (a KeyText): one character, or the character 0
// followed by the scan code. The key words themselves are named in bios_keys.h;
// these turn one into the other, so no screen spells a key as a bare number, and
// PollKeyText reads one from the keyboard.
#pragma once

#include <cstdint>

#include "machine/bios_keys.h"
#include "machine/text.h"

constexpr std::uint8_t KeyCharacter(std::uint16_t word)
{
    return static_cast<std::uint8_t>(word & 0xFF);
}

constexpr std::uint8_t KeyScanCode(std::uint16_t word)
{
    return static_cast<std::uint8_t>(word >> 8);
}

// The grey cursor keys file E0h as their character and arrive like their
// number-pad twins, as 0 and the scan code.
constexpr Text KeyTextOf(std::uint16_t word)
{
    const std::uint8_t character = KeyCharacter(word);
    if (character != 0 && character != 0xE0)
        return Text::Of(static_cast<char>(character));
    return Text::Of('\0') + static_cast<char>(KeyScanCode(word));
}

constexpr bool IsKey(const Text& key, std::uint16_t word)
{
    return key == KeyTextOf(word);
}

// The scan code of an extended key (0 and a scan code); 0 for any other key.
constexpr int ExtendedScanCode(const Text& key)
{
    return key.Length() == 2 && key.At(1) == 0 ? key.At(2) : 0;
}

// A key as text, without waiting: empty, one character, or 0 and the scan code.
Text PollKeyText();
