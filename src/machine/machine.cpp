// The machine's core: memory, power-on, interrupt dispatch, the poll point with its
// idle rest, the text page shown to the host, and the program's end.
#include "machine/machine.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/backend.h"
#include "machine/machine_internal.h"

MachineState machine;

// Storage of its own, which a new process finds zeroed: the first power-on need
// not clear it, and so touches only the pages a program uses, not every page of
// a megabyte (a good part of the shell's start-up).
static std::uint8_t physicalMemory[memoryBytes];
static bool memoryWritten = false;

void ResetMachine()
{
    machine.~MachineState();
    new (&machine) MachineState();
    if (memoryWritten)
        std::memset(physicalMemory, 0, memoryBytes);
    memoryWritten = true;
    machine.memory = physicalMemory;
}

void InstallBackend(Backend& backend)
{
    ResetMachine();
    machine.backend = &backend;
    machine.presentedAt = backend.Microseconds();
    PokeWord(biosDataSegment, 0x0013, 640);   // conventional memory in KiB
    SetVideoModeBios(3);
    PowerOnKeyboard();
    PowerOnMouse();
    PowerOnTimer();
}

void ForgetBackend(Backend& backend)
{
    if (machine.backend == &backend)
        machine.backend = nullptr;
}

Backend& CurrentBackend()
{
    assert(machine.backend != nullptr && "no backend installed: call InstallBackend first");
    return *machine.backend;
}

// ---- Memory ----

std::uint32_t PhysicalAddress(std::uint16_t segment, std::uint16_t offset)
{
    return static_cast<std::uint32_t>(segment) * 16 + offset;
}

std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset)
{
    return machine.memory[PhysicalAddress(segment, offset)];
}

// A word at offset FFFFh continues in the same segment's offset 0, as on the PC.
std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset)
{
    const std::uint8_t low = PeekByte(segment, offset);
    const std::uint8_t high = PeekByte(segment, static_cast<std::uint16_t>(offset + 1));
    return HighLow(high, low);
}

void PokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value)
{
    machine.memory[PhysicalAddress(segment, offset)] = value;
}

void PokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value)
{
    PokeByte(segment, offset, static_cast<std::uint8_t>(value));
    PokeByte(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t* MemoryAt(std::uint16_t segment, std::uint16_t offset)
{
    return machine.memory + PhysicalAddress(segment, offset);
}

// ---- Showing the page ----

// Hands the host the displayed page and the active page's cursor when any of them
// changed since the last time; true when it did.
static bool PresentIfChanged()
{
    const std::uint8_t* page = MemoryAt(DisplaySegment(), PeekWord(biosDataSegment, bdaPageOffset));
    const std::uint8_t activePage = PeekByte(biosDataSegment, bdaActivePage) & 7;
    const std::uint16_t cursor =
        PeekWord(biosDataSegment, static_cast<std::uint16_t>(bdaCursorPositions + 2 * activePage));
    const int column = cursor & 0xFF;
    const int row = cursor >> 8;
    const std::uint16_t shape = PeekWord(biosDataSegment, bdaCursorShape);
    if (machine.presented && column == machine.shownColumn && row == machine.shownRow && shape == machine.shownShape &&
        std::memcmp(page, machine.shownPage, pageBytes) == 0)
        return false;
    std::memcpy(machine.shownPage, page, pageBytes);
    machine.shownColumn = column;
    machine.shownRow = row;
    machine.shownShape = shape;
    machine.presented = true;
    CurrentBackend().Present(machine.shownPage, column, row, shape);
    return true;
}

// A program that drew something since it last looked for input is working, not
// waiting, even when no input came.
static bool PageChangedSinceLastLook()
{
    const std::uint8_t* page = MemoryAt(DisplaySegment(), PeekWord(biosDataSegment, bdaPageOffset));
    if (std::memcmp(page, machine.lookedAtPage, pageBytes) == 0)
        return false;
    std::memcpy(machine.lookedAtPage, page, pageBytes);
    return true;
}

static void PresentNow()
{
    PresentIfChanged();
    machine.presentedAt = CurrentBackend().Microseconds();
}

// Long work shows its progress now and then; a redraw that is quick never
// reaches the mark, so it still goes out as one picture. Start-up is not shown
// half done: the first picture waits until the program first looks for input.
static void ShowProgressIfDue(std::int64_t now)
{
    if (machine.presented && now - machine.presentedAt >= progressPictureMicros)
        PresentNow();
}

// ---- Poll points ----

// Raises one keyboard interrupt for a key the host delivered. Poll points inside the
// handler deliver nothing, as interrupts are off while it runs, so keys stay in order.
static void RaiseKeyboardInterrupt(const HostEvent& event)
{
    PokeWord(biosDataSegment, bdaShiftFlags, event.shiftFlags);
    machine.latchedKey = event.keyWord;
    machine.keyLatched = true;
    machine.inInterrupt = true;
    if (InterruptHandler handler = machine.vectors[0x09])
        handler();
    machine.inInterrupt = false;
    machine.keyLatched = false;
}

static bool KeyFits()
{
    return BiosBufferHasRoom() && (machine.keyRoom == nullptr || machine.keyRoom() > 0);
}

// Hands the program one host event; false when it is a key without room, which then
// has to wait.
static bool Deliver(const HostEvent& event)
{
    if (event.kind != HostEventKind::key) {
        TakeMouseEvent(event);
        return true;
    }
    if (!KeyFits())
        return false;
    RaiseKeyboardInterrupt(event);
    return true;
}

// Keeps an event for a later poll point. Beyond the limit keys are dropped; a mouse
// event then only updates the last one held, so the pointer still ends where the
// host left it.
static void Hold(const HostEvent& event)
{
    const bool isKey = event.kind == HostEventKind::key;
    if (static_cast<int>(machine.held.size()) >= heldEventsLimit) {
        if (!isKey && machine.held.back().kind != HostEventKind::key)
            machine.held.back() = event;
        return;
    }
    machine.held.push_back(event);
}

// Delivers what waits, in order, as far as there is room; true when anything went.
static bool DeliverHeld()
{
    bool delivered = false;
    while (!machine.held.empty() && Deliver(machine.held.front())) {
        machine.held.pop_front();
        delivered = true;
    }
    return delivered;
}

// Takes the ticks and every host event that arrived. Returns true when anything
// did, and sets how many quiet polls may follow before the next rest.
static bool CatchUp()
{
    const bool ticked = CatchUpTicks();
    bool input = DeliverHeld();
    HostEvent event;
    while (CurrentBackend().PollEvent(event)) {
        input = true;
        if (!machine.held.empty() || !Deliver(event))
            Hold(event);
    }
    if (input)
        machine.quietPollsLeft = quietPollsAfterInput;
    else if (ticked)
        NoteProgramBusy();
    return input || ticked;
}

void NoteProgramBusy()
{
    if (machine.quietPollsLeft < 1)
        machine.quietPollsLeft = 1;
}

// A poll that may rest is one where the program looks for input. Video calls
// deliver, and present only during long work: resting or presenting halfway
// through a redraw would slow it and show half-drawn pictures. The picture goes out when the program has finished reacting
// and is about to wait, so one key's whole redraw (pointer erased and drawn again
// included) is one picture; a stream of input that never lets it wait still gets a
// picture every so often.
static void Poll(bool mayRest)
{
    if (machine.inInterrupt)
        return;
    bool news = CatchUp();
    if (!mayRest) {
        ShowProgressIfDue(machine.caughtUpAt);
        return;
    }
    if (PageChangedSinceLastLook()) {
        NoteProgramBusy();
        news = true;
    }
    if (news) {
        if (CurrentBackend().Microseconds() - machine.presentedAt >= busyPictureMicros)
            PresentNow();
        return;
    }
    // One quiet poll proves nothing (the program may be about to act on what the
    // last one brought, or still be working through keys it queued); once the
    // allowance is spent the program is only waiting, so show its picture and rest
    // until the next input or tick.
    if (machine.quietPollsLeft > 0) {
        --machine.quietPollsLeft;
        return;
    }
    PresentNow();
    ++machine.rests;
    CurrentBackend().WaitUntil(NextTickMicros());
    // What the program does after waking starts a new busy stretch.
    machine.presentedAt = CurrentBackend().Microseconds();
    CatchUp();
}

// The picture shows what came before the wait; the host rests until the end,
// waking only to take what arrives meanwhile.
static void BiosWait(Registers& registers)
{
    if (registers.ah() != 0x86)
        return;
    Poll(false);
    PresentNow();
    Backend& host = CurrentBackend();
    const std::int64_t deadline = host.Microseconds() + (static_cast<std::int64_t>(registers.cx) << 16 | registers.dx);
    while (host.Microseconds() < deadline) {
        ++machine.rests;
        host.WaitUntil(deadline);
        CatchUp();
    }
    machine.presentedAt = host.Microseconds();
    // The program waited on purpose and goes on at once, as after input: its
    // next looks for input are no sign that it is idle.
    if (machine.quietPollsLeft < quietPollsAfterInput)
        machine.quietPollsLeft = quietPollsAfterInput;
}

void AllowInterrupts()
{
    Poll(true);
}

std::uint16_t BiosTicks()
{
    Poll(true);
    return PeekWord(biosDataSegment, bdaTickCount);
}

void Interrupt(std::uint8_t number, Registers& registers)
{
    switch (number) {
    case 0x10:
        Poll(false);
        VideoInterrupt(registers);
        break;
    case 0x15: BiosWait(registers); break;
    case 0x16:
        Poll(true);
        KeyboardInterrupt(registers);
        break;
    case 0x33:
        // Only the status call is the program looking for input; reset, show, hide
        // and placing the pointer are work, and must not rest.
        Poll(registers.ax == 0x0003);
        MouseInterrupt(registers);
        break;
    default: break;   // no such service on this machine: registers come back unchanged
    }
}

InterruptHandler GetInterruptVector(std::uint8_t number)
{
    return machine.vectors[number];
}

void SetInterruptVector(std::uint8_t number, InterruptHandler handler)
{
    machine.vectors[number] = handler;
}

// ---- Program end ----

ExitProcedure GetExitProcedure()
{
    return machine.exitProcedure;
}

void SetExitProcedure(ExitProcedure procedure)
{
    machine.exitProcedure = procedure;
}

void ProgramExit(int code)
{
    // Each procedure is taken off before it runs, so one that exits again (a fatal
    // error during shut-down) cannot run itself a second time.
    for (;;) {
        ExitProcedure procedure = machine.exitProcedure;
        if (procedure == nullptr)
            break;
        machine.exitProcedure = nullptr;
        procedure();
    }
    CurrentBackend().Exit(code);
    std::abort();   // a host's Exit never returns; the compiler cannot see through the call
}

void HostStandardOutput(const char* bytes, int count)
{
    if (count > 0)
        CurrentBackend().StandardOutput(bytes, count);
}

int Backend::DiskRenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    return renameat2(fromDirectory, from, toDirectory, to, flags);
}

int Backend::DiskUnlinkAt(int directory, const char* name, int flags)
{
    return unlinkat(directory, name, flags);
}

int Backend::DiskMkdirAt(int directory, const char* name)
{
    return mkdirat(directory, name, 0777);
}

int Backend::DiskCreateAt(int directory, const char* name)
{
    return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int Backend::DiskSync(int descriptor)
{
    return fsync(descriptor);
}

int Backend::DiskStatAt(int directory, const char* name, struct stat& status)
{
    return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW);
}

// Without a host the disk is the real one.
int DiskRenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    if (machine.backend == nullptr)
        return renameat2(fromDirectory, from, toDirectory, to, flags);
    return machine.backend->DiskRenameAt(fromDirectory, from, toDirectory, to, flags);
}

int DiskUnlinkAt(int directory, const char* name, int flags)
{
    if (machine.backend == nullptr)
        return unlinkat(directory, name, flags);
    return machine.backend->DiskUnlinkAt(directory, name, flags);
}

int DiskMkdirAt(int directory, const char* name)
{
    if (machine.backend == nullptr)
        return mkdirat(directory, name, 0777);
    return machine.backend->DiskMkdirAt(directory, name);
}

int DiskCreateAt(int directory, const char* name)
{
    if (machine.backend == nullptr)
        return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return machine.backend->DiskCreateAt(directory, name);
}

int DiskSync(int descriptor)
{
    if (machine.backend == nullptr)
        return fsync(descriptor);
    return machine.backend->DiskSync(descriptor);
}

int DiskStatAt(int directory, const char* name, struct stat& status)
{
    if (machine.backend == nullptr)
        return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW);
    return machine.backend->DiskStatAt(directory, name, status);
}

int TakeInjectedDosFailure()
{
    if (machine.backend == nullptr)
        return 0;
    const int failure = machine.backend->TakeInjectedDosFailure();
    // On a slow disk long work spends its time in DOS calls, which all pass here.
    ShowProgressIfDue(machine.backend->Microseconds());
    return failure;
}
