// The terminal host: the machine's screen, keyboard, mouse and speaker in the
// user's terminal. Open takes the terminal over (raw mode, alternate screen, mouse
// reports); every way out gives it back: Exit, the signals that end a program,
// the crash signals, and a stop (SIGTSTP) until the program continues.
// Only one may be open in a process: the signal handlers share its state.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/terminal_input.h"
#include "hosts/terminal_screen.h"
#include "machine/backend.h"

// What main() returns when standard input is no terminal.
constexpr int noTerminalExitCode = 1;

class TerminalBackend final : public Backend
{
public:
    // For main(), before anything else: true when standard input is a terminal;
    // otherwise one line naming programName goes to standard error and the
    // result is false.
    static bool CheckTerminal(const char* programName);

    TerminalBackend() = default;
    ~TerminalBackend() override;   // gives the terminal back if it still holds it
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    // Takes over the controlling terminal; false, with one line on standard
    // error, when there is none or it cannot be set up.
    bool Open(const char* programName);

    void Present(const std::uint8_t* page, int cursorColumn, int cursorRow, std::uint16_t cursorShape) override;
    bool PollEvent(HostEvent& event) override;
    std::int64_t Microseconds() override;
    void WaitUntil(std::int64_t deadline) override;
    HostDateTime LocalTime() override;
    // From now on the clock always reads at, for pictures of the screens that
    // look the same whenever they are made.
    void FixClock(const HostDateTime& at);
    bool HasMouse() override;
    void Tone(unsigned hz) override;
    // Kept until Exit, which writes it to the process's standard output once the
    // terminal is back to normal, so a "Runtime error" report stays readable;
    // its CR LF line ends become the host's LF.
    void StandardOutput(const char* bytes, int count) override;
    [[noreturn]] void Exit(int code) override;

private:
    bool TakeEvent(HostEvent& event, bool readFirst);
    void ReadInput(bool knownReady);
    void HandleNotices(bool drainWakes);
    void MeasureTerminal();
    void Draw();
    void Flush(bool wait);
    void AwaitAnswer();
    void TakeStarterAnswers();
    void NoteAnswer();
    [[noreturn]] void HangUp();

    TerminalInput input;
    TerminalPicture picture;
    std::uint8_t page[pageBytes] = {};   // the newest page the machine presented
    int cursorColumn = 0;
    int cursorRow = 0;
    std::uint16_t cursorShape = 0x2000;
    bool havePage = false;
    int columns = 80;   // the terminal's size
    int rows = 25;
    bool tooSmall = false;   // the notice is up instead of the page
    std::string output;      // bytes for the terminal not yet written
    std::size_t outputSent = 0;
    std::string standardOutput;
    std::int64_t lastInputAt = 0;         // when bytes last arrived, for the escape wait
    std::int64_t lastLookAt = -1000000;   // when the terminal was last read
    static constexpr std::int64_t lookIntervalMicroseconds = 1000;
    bool keyboardQueried = false;   // the keyboard protocol query went out
    bool answerNoted = false;       // the starter heard the terminal's answer
    bool flagsNoted = false;        // ... or the protocol's flags before it
    bool mouseReports = true;       // mouse reports were asked for
    bool clockFixed = false;        // LocalTime reads fixedClock
    HostDateTime fixedClock;
    bool toneOn = false;
    bool haveEvent = false;   // event decoded by WaitUntil, for PollEvent
    HostEvent nextEvent;
    bool havePageMove = false;   // the mouse's move to its cell on a page that moved
    HostEvent pageMove;
    std::uint8_t deliveredButtons = 0;   // mouse buttons as the machine last heard
    std::int64_t pressDeliveredAt = 0;
    bool haveHeldRelease = false;   // a release kept back so its press is seen
    HostEvent heldRelease;
    std::int64_t heldReleaseUntil = 0;
};
