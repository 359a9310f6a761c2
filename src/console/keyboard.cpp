#include "console/keyboard.h"

#include "machine/machine.h"

KeyboardState keyboard;

void ResetKeyboard()
{
    keyboard = KeyboardState{};
}

std::uint16_t EventWord(const std::uint8_t (&field)[2])
{
    return HighLow(field[1], field[0]);
}

void SetEventWord(std::uint8_t (&field)[2], std::uint16_t value)
{
    field[0] = static_cast<std::uint8_t>(value);
    field[1] = static_cast<std::uint8_t>(value >> 8);
}

// ---- The queue ----

static int NextSlot(int index)
{
    return index == keyQueueSlots ? 1 : index + 1;
}

void EmptyKeyQueue()
{
    keyboard.queue = KeyQueue{};
}

bool PutKeyEvent(const KeyEvent& event)
{
    KeyQueue& q = keyboard.queue;
    // The machine raises no key while 16 wait (see KeyQueueRoom); one that comes
    // anyway has already left the BIOS buffer and is lost.
    if (q.pending == keyQueueSlots)
        return false;
    q.slots[q.putIndex] = event;
    q.putIndex = NextSlot(q.putIndex);
    ++q.pending;
    return true;
}

bool GetKeyEvent(KeyEvent& event)
{
    if (keyboard.keptNext <= keyboard.keptCount) {
        event = keyboard.keptKeys[keyboard.keptNext];
        if (++keyboard.keptNext > keyboard.keptCount) {
            keyboard.keptCount = 0;
            keyboard.keptNext = 1;
        }
        return true;
    }
    KeyQueue& q = keyboard.queue;
    if (q.pending == 0)
        return false;
    event = q.slots[q.getIndex];
    q.getIndex = NextSlot(q.getIndex);
    --q.pending;
    return true;
}

bool KeepKeysUntilEscape()
{
    AllowInterrupts();
    KeyQueue& q = keyboard.queue;
    while (q.pending > 0) {
        const KeyEvent event = q.slots[q.getIndex];
        q.getIndex = NextSlot(q.getIndex);
        --q.pending;
        if ((EventWord(event.key) & 0xFF) == 0x1B)
            return true;
        // Past the room a key is lost, as one typed into a full BIOS buffer.
        if (keyboard.keptCount < keptKeyRoom)
            keyboard.keptKeys[++keyboard.keptCount] = event;
        AllowInterrupts();
    }
    return false;
}

// ---- Start and end ----

void ReadEnhancedKeyboard()
{
    keyboard.enhancedKeyboard = (PeekByte(biosDataSegment, bdaKeyboardFlags) & 0x10) != 0;
}

void SaveKeyboardVector()
{
    keyboard.savedVector = GetInterruptVector(0x09);
}

void InstallKeyboardHook()
{
    SetInterruptVector(0x09, KeyboardHook);
}

void RestoreKeyboardVector()
{
    if (keyboard.savedVector != nullptr)
        SetInterruptVector(0x09, keyboard.savedVector);
}

// ---- The hook ----

// Asks the keyboard BIOS for one waiting key; false when none waits.
static bool TakeBiosKey(std::uint16_t& keyWord)
{
    Registers r;
    r.ax = keyboard.enhancedKeyboard ? 0x1100 : 0x0100;
    Interrupt(0x16, r);
    if (r.zeroFlag)
        return false;
    r.ax = keyboard.enhancedKeyboard ? 0x1000 : 0x0000;
    Interrupt(0x16, r);
    std::uint8_t character = r.al();
    std::uint8_t scanCode = r.ah();
    if (keyboard.enhancedKeyboard) {
        // The grey cursor block files E0h as its character; clearing it makes those
        // keys arrive exactly like their number-pad twins.
        if (character == 0xE0)
            character = 0;
        else if (character != 0)
            scanCode = 0;
    } else if (character != 0) {
        scanCode = 0;
    }
    keyWord = HighLow(scanCode, character);
    return true;
}

void KeyboardHook()
{
    // A full queue leaves the key where it is, and the machine offers it again at
    // a later poll point: keys that arrive faster than the program reads them
    // wait in the machine instead of being lost.
    if (keyboard.queue.pending >= keyQueueSlots)
        return;
    if (keyboard.savedVector != nullptr)
        keyboard.savedVector();
    KeyEvent event;
    SetEventWord(event.kind, keyEventKind);
    SetEventWord(event.shiftState, PeekWord(biosDataSegment, bdaShiftFlags));
    std::uint16_t keyWord = 0;
    if (!TakeBiosKey(keyWord))
        return;
    SetEventWord(event.key, keyWord);
    PutKeyEvent(event);
}

// ---- Reading keys ----

bool KeyAvailable()
{
    AllowInterrupts();
    return keyboard.keptNext <= keyboard.keptCount || keyboard.queue.pending > 0;
}

std::uint8_t GetKey()
{
    if (keyboard.scanCodePending) {
        keyboard.scanCodePending = false;
        return keyboard.pendingScanCode;
    }
    KeyEvent event;
    while (!GetKeyEvent(event))
        AllowInterrupts();
    const std::uint16_t keyWord = EventWord(event.key);
    const std::uint8_t character = static_cast<std::uint8_t>(keyWord);
    if (character == 0) {
        keyboard.pendingScanCode = static_cast<std::uint8_t>(keyWord >> 8);
        keyboard.scanCodePending = true;
    }
    return character;
}
