// The keys terminals name in their sequences, as the words a PC BIOS files
// for them (scan code high, character low) with the shift flags they carry;
// for the terminal input decoder.
#pragma once

#include <cstdint>

#include "machine/backend.h"

constexpr std::uint16_t shiftFlag = 0x02;   // left shift, as the BIOS flag word has it
constexpr std::uint16_t ctrlFlag = 0x04;
constexpr std::uint16_t altFlag = 0x08;

// Keys that come as sequences, by what they are, before modifiers.
enum class NamedKey : std::uint8_t
{
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    home,
    up,
    pageUp,
    left,
    right,
    end,
    down,
    pageDown,
    insert,
    del,
};

// Modifier bits as terminals count them, one less than the parameter: 1 Shift,
// 2 Alt, 4 Ctrl, 8 Meta (taken as Alt).
HostEvent NamedKeyEvent(NamedKey key, int modifiers);
HostEvent KeyWordEvent(std::uint16_t keyWord, std::uint16_t shiftFlags = 0);
// Control bytes the way the keys that send them arrive from the BIOS.
HostEvent ControlKey(std::uint8_t c);
// Alt with a printable key.
HostEvent AltKeyEvent(std::uint8_t c);
bool IsLetter(std::uint8_t c);

// CSI number ~ and the final letters shared by CSI and SS3 forms.
bool NamedKeyForTilde(int number, NamedKey& key, bool& shifted);
bool NamedKeyForLetter(std::uint8_t final, NamedKey& key);
// The modifier parameter (2..16) as modifier bits; false when out of range.
bool KeyModifiers(int parameter, int& modifiers);

// The progressive keyboard protocol's CSI code ; modifiers u as the key it
// stands for on a PC keyboard; false for a key that has none.
bool ProtocolKeyEvent(int code, int modifierParameter, HostEvent& event);
