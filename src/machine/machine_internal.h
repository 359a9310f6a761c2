// The stand-in machine's own state and the pieces its units share. Only the
// machine*.cpp units include this; everything else goes through machine.h.
#pragma once

#include <cstdint>
#include <deque>

#include "machine/backend.h"
#include "machine/machine.h"

// Physical memory is segment * 16 + offset. FFFF:FFFF reaches 64 KiB past 1 MiB, so
// the array covers that too and no segment:offset pair can address outside it.
constexpr std::uint32_t memoryBytes = 0x110000;

constexpr std::uint16_t keyBufferStartPointer = 0x0080;   // BDA words: buffer bounds
constexpr std::uint16_t keyBufferEndPointer = 0x0082;
constexpr std::uint32_t ticksPerDay = 0x1800B0;
constexpr std::int64_t timerHz = 1193180;
// Host events the machine holds while a key finds no room in the BIOS buffer or the
// program's own queue: a paste of a few pages arrives whole, and runaway input
// cannot eat memory.
constexpr int heldEventsLimit = 4096;

// Quiet polls allowed after host input before the machine rests. A program works
// through the keys in its own queue without drawing (Home on a field already at
// its start) and without the machine seeing anything new; it must get them all
// before it is put to rest, or each key would wait a tick for the one before.
constexpr int quietPollsAfterInput = 128;
// How often a program that is never idle still gets its picture shown.
constexpr std::int64_t busyPictureMicros = 20000;
// How often long work that never looks for input (a search, a compaction) still
// gets its picture shown, so its progress box shows and the screen never looks frozen.
constexpr std::int64_t progressPictureMicros = 50000;

// Marks a poll's worth of progress the machine cannot see in its own state
// (machine_poll.cpp).
void NoteProgramBusy();

struct MachineState
{
    std::uint8_t* memory = nullptr;   // memoryBytes of physical memory, mapped afresh at each power-on
    Backend* backend = nullptr;
    InterruptHandler vectors[256] = {};
    ExitProcedure exitProcedure = nullptr;

    // Poll points
    bool inInterrupt = false;                    // a handler runs: poll points deliver nothing
    std::int64_t presentedAt = 0;                // host time of the last picture or the last wake
    std::uint8_t lookedAtPage[pageBytes] = {};   // the page at the last poll that may rest
    int quietPollsLeft = 1;                      // polls finding nothing new before the next rests
    int rests = 0;                               // times the machine let the processor rest

    // Keyboard interrupt
    bool keyLatched = false;   // the word the host delivered for this interrupt
    std::uint16_t latchedKey = 0;
    // Host events that wait for room, in arrival order: once a key waits, every
    // later event waits behind it, so a click after a paste comes after its text.
    std::deque<HostEvent> held;

    // Timer: ticks counted from the virtual midnight before power-on
    std::int64_t midnightMicros = 0;   // host microseconds at that midnight
    std::int64_t ticksSeen = 0;        // ticks since then already added to 0040:006C
    std::int64_t caughtUpAt = 0;       // host microseconds when the ticks were last caught up

    // Mouse driver: pixels on the 640 x 200 virtual screen
    bool mousePresent = false;
    int mouseX = 320;
    int mouseY = 100;
    std::uint8_t mouseButtons = 0;
    int pointerCounter = -1;   // 0: the driver's pointer shows

    // Timer channel 2 and the speaker gate
    std::uint8_t port61 = 0;
    std::uint8_t channel2Access = 3;   // 1 low byte, 2 high byte, 3 low then high
    bool channel2HighNext = false;
    std::uint8_t channel2Low = 0;
    std::uint16_t channel2Divisor = 0;
    unsigned toneHz = 0;   // what the host hears; 0 silence

    // What the host shows
    bool presented = false;
    std::uint8_t shownPage[pageBytes] = {};
    int shownColumn = 0;
    int shownRow = 0;
    std::uint16_t shownShape = 0;
};
extern MachineState machine;

// ---- The core (machine.cpp) ----

// Reset to power-on; InstallBackend does this and then sets up the BIOS.
void ResetMachine();

std::uint32_t PhysicalAddress(std::uint16_t segment, std::uint16_t offset);

// ---- Video BIOS (machine_video.cpp) ----

void SetVideoModeBios(std::uint8_t mode);
void VideoInterrupt(Registers& r);
// The segment of the text page the BIOS shows.
std::uint16_t DisplaySegment();

// ---- Keyboard BIOS (machine_keyboard.cpp) ----

void PowerOnKeyboard();
void BiosKeyboardInterrupt();
// Functions 00h and 10h expect a key to wait (WaitForBiosKey sees to it).
void KeyboardInterrupt(Registers& r);
// True when the BIOS buffer can file one more key.
bool BiosBufferHasRoom();
// True when a key waits in the BIOS buffer.
bool BiosKeyWaits();

// ---- Mouse driver (machine_mouse.cpp) ----

void PowerOnMouse();
void TakeMouseEvent(const HostEvent& event);
void MouseInterrupt(Registers& r);

// ---- Timer and speaker (machine_timer.cpp) ----

void PowerOnTimer();
// Adds the ticks that passed on the host clock to 0040:006C; true when any did.
bool CatchUpTicks();
// Host microseconds at which the next tick falls due.
std::int64_t NextTickMicros();
