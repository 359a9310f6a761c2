// The keyboard BIOS: its ring buffer in the BIOS data area, the default vector 09h
// handler that files the host's key there, and interrupt 16h.
#include <cassert>

#include "machine/machine.h"
#include "machine/machine_internal.h"

constexpr std::uint16_t keyBufferEnd = bdaKeyBuffer + 32;

void PowerOnKeyboard()
{
    PokeWord(biosDataSegment, keyBufferStartPointer, bdaKeyBuffer);
    PokeWord(biosDataSegment, keyBufferEndPointer, keyBufferEnd);
    PokeWord(biosDataSegment, bdaKeyBufferHead, bdaKeyBuffer);
    PokeWord(biosDataSegment, bdaKeyBufferTail, bdaKeyBuffer);
    PokeByte(biosDataSegment, bdaKeyboardFlags, 0x10);   // enhanced keyboard
    machine.vectors[0x09] = BiosKeyboardInterrupt;
}

static std::uint16_t NextSlot(std::uint16_t slot)
{
    slot = static_cast<std::uint16_t>(slot + 2);
    if (slot >= PeekWord(biosDataSegment, keyBufferEndPointer))
        slot = PeekWord(biosDataSegment, keyBufferStartPointer);
    return slot;
}

// A pointer the program damaged would otherwise send reads and writes anywhere in
// the BIOS data area; it is put back to an empty buffer instead.
static void RepairBufferPointers()
{
    const std::uint16_t head = PeekWord(biosDataSegment, bdaKeyBufferHead);
    const std::uint16_t tail = PeekWord(biosDataSegment, bdaKeyBufferTail);
    const std::uint16_t start = PeekWord(biosDataSegment, keyBufferStartPointer);
    const std::uint16_t end = PeekWord(biosDataSegment, keyBufferEndPointer);
    const bool boundsSound = start >= 0x001E && start < end && end <= 0x00FE && (end - start) % 2 == 0;
    const bool inside = head >= start && head < end && tail >= start && tail < end && (head - start) % 2 == 0 &&
                        (tail - start) % 2 == 0;
    if (boundsSound && inside)
        return;
    PowerOnKeyboard();
}

bool BiosBufferHasRoom()
{
    RepairBufferPointers();
    return NextSlot(PeekWord(biosDataSegment, bdaKeyBufferTail)) != PeekWord(biosDataSegment, bdaKeyBufferHead);
}

// One slot always stays free, so a full buffer holds 15 keys; a key beyond that is
// dropped, as a BIOS drops it. The machine's poll points only deliver a key when
// there is room, so that happens only to a hook that files keys of its own.
static void FileKey(std::uint16_t word)
{
    RepairBufferPointers();
    const std::uint16_t tail = PeekWord(biosDataSegment, bdaKeyBufferTail);
    const std::uint16_t next = NextSlot(tail);
    if (next == PeekWord(biosDataSegment, bdaKeyBufferHead))
        return;
    PokeWord(biosDataSegment, tail, word);
    PokeWord(biosDataSegment, bdaKeyBufferTail, next);
}

static bool PeekKey(std::uint16_t& word)
{
    RepairBufferPointers();
    const std::uint16_t head = PeekWord(biosDataSegment, bdaKeyBufferHead);
    if (head == PeekWord(biosDataSegment, bdaKeyBufferTail))
        return false;
    word = PeekWord(biosDataSegment, head);
    return true;
}

static bool TakeKey(std::uint16_t& word)
{
    if (!PeekKey(word))
        return false;
    PokeWord(biosDataSegment, bdaKeyBufferHead, NextSlot(PeekWord(biosDataSegment, bdaKeyBufferHead)));
    return true;
}

void BiosKeyboardInterrupt()
{
    if (!machine.keyLatched)
        return;
    machine.keyLatched = false;
    FileKey(machine.latchedKey);
}

// The old functions know nothing of the grey cursor block: its E0h becomes 0, so
// those keys read like the number-pad ones. E0h typed with Alt and the number pad
// has scan code 0 and stays.
static std::uint16_t OldStyle(std::uint16_t word)
{
    if ((word & 0xFF) == 0xE0 && (word >> 8) != 0)
        return static_cast<std::uint16_t>(word & 0xFF00);
    return word;
}

bool BiosKeyWaits()
{
    std::uint16_t word = 0;
    return PeekKey(word);
}

static std::uint16_t TakeWaitingKey()
{
    std::uint16_t word = 0;
    const bool taken = TakeKey(word);
    assert(taken && "functions 00h and 10h run once a key waits");
    (void)taken;
    return word;
}

void KeyboardInterrupt(Registers& r)
{
    std::uint16_t word = 0;
    switch (r.ah()) {
    case 0x00: r.ax = OldStyle(TakeWaitingKey()); break;
    case 0x10: r.ax = TakeWaitingKey(); break;
    case 0x01:
    case 0x11:
        r.zeroFlag = !PeekKey(word);
        if (!r.zeroFlag)
            r.ax = r.ah() == 0x01 ? OldStyle(word) : word;
        break;
    case 0x02: r.ax = HighLow(r.ah(), PeekByte(biosDataSegment, bdaShiftFlags)); break;
    case 0x12: r.ax = PeekWord(biosDataSegment, bdaShiftFlags); break;
    default: break;
    }
}
