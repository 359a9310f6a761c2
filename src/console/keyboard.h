// Keyboard input of the console layer: the vector-09h hook moves every key out of the
// BIOS buffer into the layer's own 16-event queue the moment the machine raises the
// interrupt; KeyAvailable and GetKey read that queue.
#pragma once

#include <cstdint>

// The 8-byte event the hook queues. Words are little-endian byte pairs.
struct KeyEvent
{
    std::uint8_t kind[2] = {};         // 0010h for a key
    std::uint8_t shiftState[2] = {};   // BIOS flag word 0040:0017 when the key was taken
    std::uint8_t key[2] = {};          // character low; scan code high for an extended key
    std::uint8_t spare[2] = {};
};
static_assert(sizeof(KeyEvent) == 8);

constexpr std::uint16_t keyEventKind = 0x0010;
constexpr int keyQueueSlots = 16;
constexpr int keptKeyRoom = 256;

std::uint16_t EventWord(const std::uint8_t (&field)[2]);
void SetEventWord(std::uint8_t (&field)[2], std::uint16_t value);

// Single producer (the hook) and single consumer (GetKey); each moves only its own index.
struct KeyQueue
{
    KeyEvent slots[keyQueueSlots + 1] = {};   // [0] unused: slots 1..16
    int getIndex = 1;
    int putIndex = 1;
    int pending = 0;   // 0..16
};

struct KeyboardState
{
    KeyQueue queue;
    bool scanCodePending = false;              // PendingScanCode holds a byte
    std::uint8_t pendingScanCode = 0;          // second half of an extended key
    bool enhancedKeyboard = false;             // read once at start-up
    void (*savedVector)() = nullptr;           // vector 09h before the hook
    KeyEvent keptKeys[keptKeyRoom + 1] = {};   // [0] unused; taken while a box waited
    int keptCount = 0;
    int keptNext = 1;   // the next one handed out
};
extern KeyboardState keyboard;
void ResetKeyboard();

// ---- The queue ----

void EmptyKeyQueue();
// A full queue drops the event and says so with false.
bool PutKeyEvent(const KeyEvent& event);
// Kept keys come first: they were typed before any that wait in the queue.
bool GetKeyEvent(KeyEvent& event);

// While a box waits for something other than the user: takes the keys typed
// meanwhile out of the queue and keeps them, in order, for whoever reads keys
// after the box. True when one of them was Escape: that one is not kept, and
// the keys typed after it stay in the queue.
bool KeepKeysUntilEscape();

// ---- Start and end ----

// Reads EnhancedKeyboard from the BIOS flags (0040:0096 bit 4).
void ReadEnhancedKeyboard();
// Saves vector 09h (once) and installs KeyboardHook.
void SaveKeyboardVector();
void InstallKeyboardHook();
void RestoreKeyboardVector();

// The interrupt handler itself: runs the saved vector, then takes at most one key.
// While the queue is full it does neither, so the key stays with the machine.
void KeyboardHook();

// ---- Reading keys ----

// Lets pending host keys reach the queue first; PendingScanCode does not count.
bool KeyAvailable();
// Waits for a key; an extended key comes as 0, then its scan code on the next call.
std::uint8_t GetKey();
