/*
 * Plays a prepared script of keys, mouse events and actions to a program, on a virtual clock, and
 * records what the program shows, sounds and prints. The building methods stamp each entry with
 * the script's own time, which Pause moves on; PollEvent hands entries out once the virtual clock
 * has reached them, and WaitUntil moves that clock forward without really sleeping, unless the
 * script is held. A program that still waits well after the last entry is ended with its screen
 * printed. DOS calls can be made slow, failing or deadly on the way.
 */
#include "hosts/scripted_backend.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "machine/bios_keys.h"
#include "machine/machine.h"

// Waiting this long past the script's end means the program wants input the
// script does not have.
constexpr std::int64_t usedUpAfterMicros = 5 * 1000000LL;

ScriptedBackend::~ScriptedBackend()
{
    ForgetBackend(*this);
}

ScriptedBackend::ScriptedBackend()
{
    // A working day mid-morning: the tick count is far from 0 and from midnight,
    // so neither edge shows up in a test that did not ask for it.
    start.year = 1994;
    start.month = 6;
    start.day = 15;
    start.dayOfWeek = 3;
    start.hour = 10;
    // Two bytes a cell, the character and then its attribute; 07h is light grey on black.
    for (int i = 0; i < pageBytes; i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x07;
    }
}

// ---- The script ----

void ScriptedBackend::Add(const HostEvent& event)
{
    ScriptEvent scripted;
    // Entries stay sorted by due time because Pause only moves scriptMicros forward; PollEvent
    // relies on it, looking at the next entry alone.
    scripted.dueMicros = scriptMicros;
    scripted.event = event;
    events.push_back(scripted);
}

ScriptedBackend& ScriptedBackend::Key(std::uint16_t word, std::uint16_t shiftFlags)
{
    HostEvent event;
    event.kind = HostEventKind::key;
    event.keyWord = word;
    event.shiftFlags = shiftFlags;
    Add(event);
    return *this;
}

ScriptedBackend& ScriptedBackend::Keys(std::string_view keys)
{
    // Without a gap all the keys fall due at the same moment.
    return Type(keys, 0);
}

// Turns text into key events: a plain character is its own key, {name} is a named key and {{ is
// one opening brace. The gap goes between keys only, so "ab" with 50 ms puts a at the current
// script time and b 50 ms later. An unknown name or a missing closing brace aborts the run, as a
// mistake in the script itself.
ScriptedBackend& ScriptedBackend::Type(std::string_view keys, int gapMs)
{
    std::size_t i = 0;
    while (i < keys.size()) {
        if (i > 0)
            Pause(gapMs);
        if (keys[i] == '{' && i + 1 < keys.size() && keys[i + 1] == '{') {
            Key(BiosKeyForCharacter('{'));
            i += 2;
            continue;
        }
        if (keys[i] != '{') {
            Key(BiosKeyForCharacter(static_cast<std::uint8_t>(keys[i])));
            ++i;
            continue;
        }
        const std::size_t close = keys.find('}', i);
        std::uint16_t word = 0;
        const std::string_view name =
            close == std::string_view::npos ? keys.substr(i) : keys.substr(i + 1, close - i - 1);
        if (close == std::string_view::npos || !BiosKeyByName(name, word)) {
            std::fprintf(stderr, "script: no key is named \"%.*s\"\n", static_cast<int>(name.size()), name.data());
            std::abort();
        }
        Key(word);
        i = close + 1;
    }
    return *this;
}

ScriptedBackend& ScriptedBackend::MouseTo(int column, int row)
{
    // Remembered so that Buttons can report a press at the last position.
    mouseColumn = column;
    mouseRow = row;
    HostEvent event;
    event.kind = HostEventKind::mouse;
    event.column = static_cast<std::int16_t>(column);
    event.row = static_cast<std::int16_t>(row);
    event.buttons = mouseButtons;
    Add(event);
    return *this;
}

ScriptedBackend& ScriptedBackend::Buttons(std::uint8_t mask)
{
    mouseButtons = mask;
    return MouseTo(mouseColumn, mouseRow);
}

// The move and the press fall due together and the release clickHoldMs later, where the script's
// time then stands. Only bit 0 changes, so other buttons held by an earlier Buttons call stay
// down.
ScriptedBackend& ScriptedBackend::Click(int column, int row)
{
    MouseTo(column, row);
    Buttons(static_cast<std::uint8_t>(mouseButtons | 1));
    Pause(clickHoldMs);
    return Buttons(static_cast<std::uint8_t>(mouseButtons & ~1));
}

ScriptedBackend& ScriptedBackend::Pause(int ms)
{
    if (ms > 0)
        scriptMicros += ms * 1000LL;
    return *this;
}

// The action runs inside PollEvent when its time comes and gives the program no event. Entries it
// adds go behind everything already scripted, at the script's end time, not at the moment it runs.
ScriptedBackend& ScriptedBackend::Do(std::function<void()> action)
{
    ScriptEvent scripted;
    scripted.dueMicros = scriptMicros;
    scripted.action = std::move(action);
    events.push_back(std::move(scripted));
    return *this;
}

void ScriptedBackend::SetStartTime(const HostDateTime& startTime)
{
    start = startTime;
}

void ScriptedBackend::SetMouse(bool present)
{
    mouse = present;
}

void ScriptedBackend::FailDosCallAfter(int n, int code)
{
    // Counts the calls that still succeed: 0 fails the very next one, 2 lets two pass and fails
    // the third.
    dosCallsBeforeFailure = n < 0 ? 0 : n;
    dosFailureCode = code;
}

void ScriptedBackend::KillAtDosCall(int n)
{
    // Counts the fatal call itself, unlike the failure count: 1 kills at the next call, and 0
    // turns it off.
    dosCallsBeforeKill = n < 0 ? 0 : n;
}

void ScriptedBackend::SlowDosCalls(int microseconds)
{
    dosCallMicros = microseconds < 0 ? 0 : microseconds;
}

int ScriptedBackend::DiskLock(int descriptor, int operation)
{
    // The count runs down only while a refusal is pending: with 2, two locks reach flock and the
    // third is refused. From then on the refusal stays in force for later calls too.
    if (lockRefusalToCome != 0 && locksBeforeRefusal-- <= 0) {
        lockRefusal = lockRefusalToCome;
        lockRefusalToCome = 0;
    }
    if (lockRefusal != 0) {
        errno = lockRefusal;
        return -1;
    }
    return flock(descriptor, operation);
}

// Accounts for one DOS call and returns the code it is to fail with, or 0. The clock moves first,
// so atDosCall already sees the time the call took; a call that kills the process is never
// counted.
int ScriptedBackend::TakeInjectedDosFailure()
{
    nowMicros += dosCallMicros;
    if (dosCallsBeforeKill > 0 && --dosCallsBeforeKill == 0)
        raise(SIGKILL);
    ++dosCalls;
    if (atDosCall)
        atDosCall(dosCalls);
    if (dosCallsBeforeFailure < 0)
        return 0;
    if (dosCallsBeforeFailure > 0) {
        --dosCallsBeforeFailure;
        return 0;
    }
    // Below 0 means no failure is armed, so one request fails one call.
    dosCallsBeforeFailure = -1;
    return dosFailureCode;
}

// ---- What the program did ----

std::string ScriptedBackend::Row(int row) const
{
    std::string text;
    if (row < 1 || row > pageRows)
        return text;
    for (int column = 1; column <= pageColumns; ++column)
        text += static_cast<char>(CharAt(column, row));
    return text;
}

std::uint8_t ScriptedBackend::CharAt(int column, int row) const
{
    if (column < 1 || column > pageColumns || row < 1 || row > pageRows)
        return 0;
    // Columns and rows count from 1: column 3 of row 1 is byte 4, its attribute byte 5.
    return page[((row - 1) * pageColumns + column - 1) * 2];
}

std::uint8_t ScriptedBackend::AttrAt(int column, int row) const
{
    if (column < 1 || column > pageColumns || row < 1 || row > pageRows)
        return 0;
    return page[((row - 1) * pageColumns + column - 1) * 2 + 1];
}

// ---- Backend ----

void ScriptedBackend::Present(const std::uint8_t* shown, int column, int row, std::uint16_t shape)
{
    std::memcpy(page, shown, pageBytes);
    cursorColumn = column;
    cursorRow = row;
    cursorShape = shape;
    ++presents;
    // Called last, so that it sees the new page and cursor.
    if (afterPresent)
        afterPresent();
}

bool ScriptedBackend::PollEvent(HostEvent& event)
{
    if (holdScript && holdScript())
        return false;
    for (;;) {
        if (ScriptDone() || events[nextEvent].dueMicros > nowMicros)
            return false;
        ScriptEvent& due = events[nextEvent];
        // Moved on before the action runs, so an action that polls again does not meet itself.
        ++nextEvent;
        if (!due.action) {
            event = due.event;
            return true;
        }
        // Taken out first: the action may add to the script.
        const std::function<void()> action = std::move(due.action);
        action();
    }
}

void ScriptedBackend::WaitUntil(std::int64_t deadline)
{
    ++waits;
    if (holdScript && holdScript()) {
        // A held script is waiting for something outside it, so real time passes here and the
        // virtual clock stands still.
        usleep(1000);
        return;
    }
    if (!ScriptDone()) {
        const std::int64_t due = events[nextEvent].dueMicros;
        // Stops at the next entry when that comes before the deadline, so the program can poll it
        // on time.
        const std::int64_t until = due < deadline ? due : deadline;
        if (until > nowMicros)
            nowMicros = until;
        return;
    }
    // A pause at the end of the script is waited out in full before the run counts
    // as used up.
    const std::int64_t usedUpAt = scriptMicros + usedUpAfterMicros;
    // With a script ending at 2 s, a wait until 6 s just moves the clock, while one until 8 s ends
    // the run at 7 s.
    if (deadline > usedUpAt) {
        nowMicros = usedUpAt;
        EndUsedUp();
    }
    if (deadline > nowMicros)
        nowMicros = deadline;
}

// Days since 1 March of year 0 in the proleptic Gregorian calendar, and back.
static std::int64_t DayNumber(int year, int month, int day)
{
    // Years begin in March here, so a leap day is the last day of its year and the month lengths
    // follow one formula. 15 June 1994 is day 106 of year 394 in era 4, which gives 728399.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra;
}

static void DateOf(std::int64_t dayNumber, int& year, int& month, int& day)
{
    // Rounds down for negative days as well, which keeps dayOfEra within 0 to 146096.
    const std::int64_t era = (dayNumber >= 0 ? dayNumber : dayNumber - 146096) / 146097;
    const int dayOfEra = static_cast<int>(dayNumber - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
}

// The start time plus the virtual clock, in hundredths of a second. From 10:00 on 15 June, 14
// hours later is days 1 and rest 0: midnight on the 16th. The weekday is worked out from the date,
// not taken from start.
HostDateTime ScriptedBackend::LocalTime()
{
    const std::int64_t startHundredths =
        ((start.hour * 60LL + start.minute) * 60 + start.second) * 100 + start.hundredths;
    const std::int64_t total = startHundredths + nowMicros / 10000;
    const std::int64_t hundredthsPerDay = 24LL * 60 * 60 * 100;
    const std::int64_t days = total / hundredthsPerDay;
    std::int64_t rest = total % hundredthsPerDay;

    HostDateTime time;
    const std::int64_t dayNumber = DayNumber(start.year, start.month, start.day) + days;
    DateOf(dayNumber, time.year, time.month, time.day);
    // Day 0 of this numbering (1 March of year 0) was a Wednesday.
    time.dayOfWeek = static_cast<int>((dayNumber % 7 + 7 + 3) % 7);
    time.hundredths = static_cast<int>(rest % 100);
    rest /= 100;
    time.second = static_cast<int>(rest % 60);
    rest /= 60;
    time.minute = static_cast<int>(rest % 60);
    time.hour = static_cast<int>(rest / 60);
    return time;
}

void ScriptedBackend::Tone(unsigned hz)
{
    // A negative endMs marks the tone still sounding; a new tone or silence ends it.
    if (!tones.empty() && tones.back().endMs < 0)
        tones.back().endMs = NowMs();
    if (hz == 0)
        return;
    HeardTone tone;
    tone.hz = hz;
    tone.startMs = NowMs();
    tones.push_back(tone);
}

void ScriptedBackend::StandardOutput(const char* bytes, int count)
{
    // Held back until Exit writes it to stderr.
    output.append(bytes, static_cast<std::size_t>(count));
}

// The screen goes to stderr with the notice, so the failing test shows where the
// program stood when it asked for more input.
void ScriptedBackend::EndUsedUp()
{
    std::fprintf(stderr, "script used up: the program still waits at %lld ms\n", static_cast<long long>(NowMs()));
    for (int row = 1; row <= pageRows; ++row) {
        std::string text = Row(row);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        std::fprintf(stderr, "%2d|%s\n", row, text.c_str());
    }
    std::fflush(stderr);
    // _exit runs no destructors or atexit handlers, so this is the last chance for a test to save
    // anything.
    if (beforeExit)
        beforeExit(scriptUsedUpExitCode);
    _exit(scriptUsedUpExitCode);
}

void ScriptedBackend::Exit(int code)
{
    if (!output.empty()) {
        std::fwrite(output.data(), 1, output.size(), stderr);
        std::fflush(stderr);
    }
    if (beforeExit)
        beforeExit(code);
    _exit(code);
}
