// The host a test drives: a script of keys, mouse moves and pauses on a virtual
// clock, and a record of everything the machine showed, sounded and printed. Time
// moves only while the program waits, so a five-minute idle takes no real time, and
// a program still waiting once the script is used up ends at once instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/scripted_disk.h"
#include "machine/backend.h"

// The exit code of a run that waited past the end of its script.
constexpr int scriptUsedUpExitCode = 124;

struct HeardTone
{
    unsigned hz = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = -1;   // -1: still sounding
};

class ScriptedBackend : public Backend
{
public:
    ScriptedBackend();
    // A machine left with a backend that is gone would call into freed memory.
    ~ScriptedBackend() override;

    // ---- The script ----
    // Each call adds at the script's current time; Pause moves that time on. Calls
    // chain: host.Keys("abc").Pause(500).Keys("{Enter}").

    // Text with key names in braces ("{Down}", "{F1}", "{Alt-X}"); every other byte
    // is the key typing that code page 437 character. "{{" is a brace. A name no
    // key has stops the test binary with a message: it is a mistake in the test.
    ScriptedBackend& Keys(std::string_view keys);
    // As Keys, but typed one after another gapMs apart, as a person types: the
    // program takes each key before the next arrives, so a long text cannot
    // overflow a key queue the way keys arriving all at once do.
    ScriptedBackend& Type(std::string_view keys, int gapMs = 20);
    ScriptedBackend& Key(std::uint16_t word, std::uint16_t shiftFlags = 0);
    ScriptedBackend& MouseTo(int column, int row);
    ScriptedBackend& Buttons(std::uint8_t mask);
    // Moves to the cell, presses the left button and releases it clickHoldMs later:
    // the driver reports the buttons as they are now, so a press and release in the
    // same instant would never be seen down.
    ScriptedBackend& Click(int column, int row);
    static constexpr int clickHoldMs = 50;
    ScriptedBackend& Pause(int ms);
    // Runs action on the host when the program reaches this point of the script
    // (its first poll at or after this time, before any later event): a
    // directory can vanish while the program shows it.
    ScriptedBackend& Do(std::function<void()> action);

    // The host clock at virtual time 0; LocalTime runs on from it.
    void SetStartTime(const HostDateTime& start);
    void SetMouse(bool present);
    // The next n DOS service calls succeed, the one after fails with code; once.
    void FailDosCallAfter(int n, int code);
    // The n-th DOS service call from now (1 the next) kills the process with
    // SIGKILL before it does anything, as a crash or a power cut would.
    void KillAtDosCall(int n);
    // While this says so, the script waits in real time and its clock stands,
    // as a person waits while a box asks them to: a test with other processes
    // (the page tells when another shell holds the lock up).
    std::function<bool()> holdScript;
    // Runs at every DOS service call, with its number (1 the first), before the
    // call does anything: another shell can change the files between two reads.
    std::function<void(int)> atDosCall;
    // Every DOS service call takes this much virtual time, as on a slow disk.
    void SlowDosCalls(int microseconds);
    // Every lock of a directory fails with error (ENOLCK, EOPNOTSUPP), as on a
    // file system that has none; 0 takes them again.
    void RefuseLocks(int error) { lockRefusal = error; }
    // As RefuseLocks, but the next n locks (tries and releases) still work:
    // locks that stop working between two calls of the program.
    void RefuseLocksAfter(int n, int error)
    {
        locksBeforeRefusal = n;
        lockRefusalToCome = error;
    }
    // DOS service calls made so far.
    int DosCalls() const { return dosCalls; }
    // The disk under the change journal: a power cut at one of its calls, and
    // names taken without regard to case (scripted_disk.h).
    ScriptedDisk disk;

    // Runs just before the process ends (Exit or the script used up), with the
    // exit code; RunProgram uses it to send the results home.
    std::function<void(int)> beforeExit;
    // Runs after each picture the machine presents, to look at pictures that
    // later ones replace (the progress of long work).
    std::function<void()> afterPresent;

    // ---- What the program did ----

    std::int64_t NowMs() const { return nowMicros / 1000; }
    bool ScriptDone() const { return nextEvent >= static_cast<int>(events.size()); }

    // The page as last presented; columns and rows count from 1.
    const std::uint8_t* Page() const { return page; }
    std::string Row(int row) const;
    std::uint8_t CharAt(int column, int row) const;
    std::uint8_t AttrAt(int column, int row) const;
    int CursorColumn() const { return cursorColumn + 1; }
    int CursorRow() const { return cursorRow + 1; }
    std::uint16_t CursorShape() const { return cursorShape; }
    int PresentCount() const { return presents; }
    int WaitCount() const { return waits; }

    const std::vector<HeardTone>& Tones() const { return tones; }
    const std::string& Output() const { return output; }

    // ---- Backend ----

    void Present(const std::uint8_t* page, int cursorColumn, int cursorRow, std::uint16_t cursorShape) override;
    bool PollEvent(HostEvent& event) override;
    std::int64_t Microseconds() override { return nowMicros; }
    void WaitUntil(std::int64_t deadline) override;
    HostDateTime LocalTime() override;
    bool HasMouse() override { return mouse; }
    void Tone(unsigned hz) override;
    void StandardOutput(const char* bytes, int count) override;
    [[noreturn]] void Exit(int code) override;
    int TakeInjectedDosFailure() override;
    int DiskRenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) override
    {
        return disk.RenameAt(fromDirectory, from, toDirectory, to, flags);
    }
    int DiskUnlinkAt(int directory, const char* name, int flags) override
    {
        return disk.UnlinkAt(directory, name, flags);
    }
    int DiskMkdirAt(int directory, const char* name) override { return disk.MkdirAt(directory, name); }
    int DiskCreateAt(int directory, const char* name) override { return disk.CreateAt(directory, name); }
    int DiskSync(int descriptor) override { return disk.Sync(descriptor); }
    int DiskStatAt(int directory, const char* name, struct stat& status) override
    {
        return disk.StatAt(directory, name, status);
    }
    int DiskLock(int descriptor, int operation) override;

private:
    struct ScriptEvent
    {
        std::int64_t dueMicros = 0;
        HostEvent event;
        std::function<void()> action;   // set: a host action instead of an event
    };

    [[noreturn]] void EndUsedUp();
    int lockRefusal = 0;
    int locksBeforeRefusal = 0;
    int lockRefusalToCome = 0;
    void Add(const HostEvent& event);

    std::vector<ScriptEvent> events;
    int nextEvent = 0;
    std::int64_t scriptMicros = 0;   // where the next script call lands
    std::int64_t nowMicros = 0;
    HostDateTime start;
    bool mouse = true;
    int mouseColumn = 1;   // the scripted mouse, so Buttons keeps the place
    int mouseRow = 1;
    std::uint8_t mouseButtons = 0;
    int dosCallsBeforeFailure = -1;   // -1: no failure armed
    int dosFailureCode = 0;
    int dosCallsBeforeKill = 0;   // 0: no kill armed
    int dosCallMicros = 0;
    int dosCalls = 0;

    std::uint8_t page[pageBytes] = {};
    int cursorColumn = 0;
    int cursorRow = 0;
    std::uint16_t cursorShape = 0;
    int presents = 0;
    int waits = 0;
    std::vector<HeardTone> tones;
    std::string output;
};
