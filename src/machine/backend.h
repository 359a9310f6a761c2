// The seam between the stand-in machine and the host it runs on: a real terminal
// or a test's script. Only the machine calls these; the program never does.
#pragma once

#include <sys/stat.h>

#include <cstdint>

constexpr int pageColumns = 80;
constexpr int pageRows = 25;
constexpr int pageBytes = pageColumns * pageRows * 2;   // character, attribute

enum class HostEventKind : std::uint8_t
{
    key,
    mouse
};

struct HostEvent
{
    HostEventKind kind = HostEventKind::key;
    std::uint16_t keyWord = 0;      // as the BIOS files it: scan code high, character low
    std::uint16_t shiftFlags = 0;   // BIOS shift flags (0040:0017) with the key
    std::int16_t column = 1;        // mouse cell, 1-based, inside the page
    std::int16_t row = 1;
    std::uint8_t buttons = 0;   // bit 0 left, bit 1 right, bit 2 middle
};

struct HostDateTime
{
    int year = 1980;
    int month = 1;
    int day = 1;
    int dayOfWeek = 2;   // 0 Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

class Backend
{
public:
    virtual ~Backend() = default;

    // Shows the text page (pageBytes: character then attribute per cell, row by
    // row) with the hardware cursor at a 0-based cell and the BIOS cursor shape
    // (2000h hidden). Called at poll points; the host sends only what changed.
    virtual void Present(const std::uint8_t* page, int cursorColumn, int cursorRow, std::uint16_t cursorShape) = 0;

    // Takes the next host event that has arrived; never waits.
    virtual bool PollEvent(HostEvent& event) = 0;

    // Monotonic microseconds; virtual time in tests.
    virtual std::int64_t Microseconds() = 0;

    // Rests until an event arrives or Microseconds() reaches deadline.
    virtual void WaitUntil(std::int64_t deadline) = 0;

    // The local date and time, for the DOS clock and the tick count at start.
    virtual HostDateTime LocalTime() = 0;

    virtual bool HasMouse() = 0;

    // The speaker: a tone of hz, or silence for 0.
    virtual void Tone(unsigned hz) = 0;

    // DOS standard output, once the console device no longer has it.
    virtual void StandardOutput(const char* bytes, int count) = 0;

    // The exit chain has run: hand the host back and end the process.
    [[noreturn]] virtual void Exit(int code) = 0;

    // A DOS error code the next DOS service call must fail with, or 0. Real hosts
    // never fail a call on purpose; a test host counts calls down to a failure.
    virtual int TakeInjectedDosFailure() { return 0; }

    // The file operations of a change's journal, each as its POSIX namesake
    // (-1 and errno on failure). A real host does just that; a test host can
    // model the disk under them: what a power cut keeps, or a file system that
    // takes names without regard to case.
    // flags as renameat2 takes them (RENAME_NOREPLACE).
    virtual int DiskRenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags);
    virtual int DiskUnlinkAt(int directory, const char* name, int flags);
    virtual int DiskMkdirAt(int directory, const char* name);
    // Opens name in directory for writing, made new (O_EXCL), never through a link.
    virtual int DiskCreateAt(int directory, const char* name);
    virtual int DiskSync(int descriptor);
    // fstatat without following a link.
    virtual int DiskStatAt(int directory, const char* name, struct stat& status);
    // flock; a test host can refuse locks as some network file systems do.
    virtual int DiskLock(int descriptor, int operation);
};
