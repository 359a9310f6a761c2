// The machine's poll points, where the host's time and input reach the
// devices and the text page goes out to be shown; the interrupt services'
// dispatch, every call of which is one; and power-on, which sets up the devices.
#include <cassert>
#include <cstring>

#include "machine/backend.h"
#include "machine/machine.h"
#include "machine/machine_internal.h"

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

// Raises one keyboard interrupt for a key the host delivered; true when the handler
// took it. Poll points inside the handler deliver nothing, as interrupts are off
// while it runs, so keys stay in order. A handler that leaves the key where it is
// (a program hook whose own queue is full) gets it again at a later poll point, as
// a keyboard keeps a key until it is read; the shift flags go back to those of
// the last key taken.
static bool RaiseKeyboardInterrupt(const HostEvent& event)
{
    const InterruptHandler handler = machine.vectors[0x09];
    if (handler == nullptr)
        return true;   // nobody listens: the key is lost, as on a PC
    const std::uint16_t shiftFlags = PeekWord(biosDataSegment, bdaShiftFlags);
    PokeWord(biosDataSegment, bdaShiftFlags, event.shiftFlags);
    machine.latchedKey = event.keyWord;
    machine.keyLatched = true;
    machine.inInterrupt = true;
    handler();
    machine.inInterrupt = false;
    const bool taken = !machine.keyLatched;
    machine.keyLatched = false;
    if (!taken)
        PokeWord(biosDataSegment, bdaShiftFlags, shiftFlags);
    return taken;
}

// Hands the program one host event; false when it is a key without room, which then
// has to wait.
static bool Deliver(const HostEvent& event)
{
    if (event.kind != HostEventKind::key) {
        TakeMouseEvent(event);
        return true;
    }
    if (!BiosBufferHasRoom())
        return false;
    return RaiseKeyboardInterrupt(event);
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

// Functions 00h and 10h wait for a key, through poll points, so that keys go on
// arriving. A program taking a key that already waits is busy, not idle: it must
// not rest. Peeking alone does not count, or a loop that only peeks would never
// rest.
static void WaitForBiosKey(const Registers& registers)
{
    if (registers.ah() != 0x00 && registers.ah() != 0x10)
        return;
    if (BiosKeyWaits()) {
        NoteProgramBusy();
        return;
    }
    do {
        assert(!machine.inInterrupt && "waiting for a key inside an interrupt handler never ends");
        Poll(true);
    } while (!BiosKeyWaits());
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
        WaitForBiosKey(registers);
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

// ---- Fault injection ----

int TakeInjectedDosFailure()
{
    if (machine.backend == nullptr)
        return 0;
    const int failure = machine.backend->TakeInjectedDosFailure();
    // On a slow disk long work spends its time in DOS calls, which all pass here.
    ShowProgressIfDue(machine.backend->Microseconds());
    return failure;
}
