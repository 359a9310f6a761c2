// The stand-in PC: real-mode memory with the BIOS data area and the text page,
// the BIOS and mouse services, the timer and speaker ports, interrupt vectors and
// the exit chain. The program talks to the host only through these calls, exactly
// as it would to a PC; the backend installed below decides what the host is.
#pragma once

#include <cstdint>

class Backend;
struct stat;

// ---- Power-on ----

// Resets the whole machine to its power-on state (memory cleared, video mode 3,
// empty keyboard buffer, BIOS vectors, tick count from the host's clock, no exit
// procedure) and makes backend its host. Call once, before anything else.
void InstallBackend(Backend& backend);
Backend& CurrentBackend();
// Leaves the machine without a host when backend is its host (it is going away).
void ForgetBackend(Backend& backend);
// Whether a backend is installed (a test may have installed its own).
bool HasBackend();

// ---- Memory ----

constexpr std::uint16_t biosDataSegment = 0x0040;
constexpr std::uint16_t colourTextSegment = 0xB800;
constexpr std::uint16_t monoTextSegment = 0xB000;

// BIOS data area offsets the program and the machine rely on.
constexpr std::uint16_t bdaShiftFlags = 0x0017;
constexpr std::uint16_t bdaKeyBufferHead = 0x001A;
constexpr std::uint16_t bdaKeyBufferTail = 0x001C;
constexpr std::uint16_t bdaKeyBuffer = 0x001E;   // 16 words, one always kept free
constexpr std::uint16_t bdaVideoMode = 0x0049;
constexpr std::uint16_t bdaColumns = 0x004A;
constexpr std::uint16_t bdaPageSize = 0x004C;
constexpr std::uint16_t bdaPageOffset = 0x004E;
constexpr std::uint16_t bdaCursorPositions = 0x0050;   // 8 words, column low, row high
constexpr std::uint16_t bdaCursorShape = 0x0060;
constexpr std::uint16_t bdaActivePage = 0x0062;
constexpr std::uint16_t bdaTickCount = 0x006C;   // double word, ticks since midnight
constexpr std::uint16_t bdaMidnightFlag = 0x0070;
constexpr std::uint16_t bdaRowsMinusOne = 0x0084;
constexpr std::uint16_t bdaCharHeight = 0x0085;
constexpr std::uint16_t bdaKeyboardFlags = 0x0096;   // bit 4: enhanced keyboard

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset);
void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

// Direct access for block moves: the bytes from segment:offset on, as far as the
// 1 MiB address space reaches. A text page row is contiguous, as on the PC.
std::uint8_t* MemoryAt(std::uint16_t segment, std::uint16_t offset);

// ---- Interrupt services ----

struct Registers
{
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    bool zeroFlag = false;   // int 16h functions 01h/11h: set when no key waits

    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
};

constexpr std::uint16_t HighLow(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::uint16_t>(high << 8 | low);
}

// Software interrupt: 10h video BIOS, 15h function 86h (the AT BIOS wait: CX:DX
// microseconds, really waited, while keys and the mouse go on arriving), 16h
// keyboard BIOS, 33h mouse driver. Every call is a poll point (see AllowInterrupts).
void Interrupt(std::uint8_t number, Registers& registers);

using InterruptHandler = void (*)();

// Vector 09h starts out as the BIOS keyboard handler, which takes the key the
// host delivered and files it in the BIOS keyboard buffer. A program hook saves
// the old vector and calls it first, as a PC hook does.
InterruptHandler GetInterruptVector(std::uint8_t number);
void SetInterruptVector(std::uint8_t number, InterruptHandler handler);

// A host gives keys faster than a PC keyboard types them (a paste arrives at once).
// The machine holds host keys that find no room and raises their interrupts at
// later poll points, in order, once there is room: room in the BIOS buffer, and a
// handler that takes the key. A program hook whose own queue is full leaves the
// key where it is (it neither chains to the old vector nor reads the BIOS), and
// the machine offers it again at the next poll point, as a keyboard keeps a key
// until it is read.

// A poll point: the machine catches up with the host. It advances the tick count,
// raises one keyboard interrupt (vector 09h) per host key that arrived and finds
// room (the rest wait for later poll points), in order,
// takes the mouse's new position and buttons, shows the text page when it changed,
// and, when the program is only polling with nothing new, lets the processor rest
// until the next input or the next tick.
void AllowInterrupts();

// The low word of the BIOS tick count, after a poll point.
std::uint16_t BiosTicks();

// ---- Ports ----

// Timer channel 2 (42h, 43h) and the speaker gate (61h); the host hears the tone.
std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// ---- Program end ----

// The exit chain: the procedure that runs when the program ends. A unit that
// needs to run at the end saves the current one, installs its own, and puts the
// saved one back when it runs, so the chain continues.
using ExitProcedure = void (*)();
ExitProcedure GetExitProcedure();
void SetExitProcedure(ExitProcedure procedure);

// Runs the exit chain, then ends the process with code through the host.
[[noreturn]] void ProgramExit(int code);

// DOS standard output (handle 1): where text goes when it is not bound to the
// console device.
void HostStandardOutput(const char* bytes, int count);

// ---- Fault injection ----

// The DOS layer asks this once per service call: 0 lets the call go ahead, any
// other value is the DOS error code the call must fail with. Only a test host
// ever answers anything but 0. Long work that has not been shown for a while
// (a search on a slow disk) gets its picture shown here too.
int TakeInjectedDosFailure();

// ---- The disk under a change's journal ----

// As their POSIX namesakes (-1 and errno on failure), through the host, so a
// test host can model what a power cut keeps of them. DiskCreateAt opens a new
// file for writing, never through a link.
int DiskRenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags);
int DiskUnlinkAt(int directory, const char* name, int flags);
int DiskMkdirAt(int directory, const char* name);
int DiskCreateAt(int directory, const char* name);
int DiskSync(int descriptor);
// fstatat without following a link.
int DiskStatAt(int directory, const char* name, struct stat& status);
// flock.
int DiskLock(int descriptor, int operation);
