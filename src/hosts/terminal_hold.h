// What the terminal host shares with its signal handlers, which reach only
// globals: the terminal, the modes that are ours to undo, and the sequences that
// set and undo them. Everything a handler does with it is async-signal-safe.
#pragma once

#include <csignal>
#include <cstddef>
#include <termios.h>

#include "hosts/terminal_guard.h"

// Alternate screen; mouse reports for buttons, drags and every move, in SGR form.
inline constexpr char takeOverBytes[] = "\x1b[?1049h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
// The same without the mouse reports, for a terminal that should not send them.
inline constexpr char takeOverWithoutMouseBytes[] = "\x1b[?1049h";
// Alt as an ESC prefix, its old value saved first: only for a terminal without
// the keyboard protocol (which sends Alt with a letter as a sequence of its own,
// and may not know the setting at all).
inline constexpr char altPrefixOn[] = "\x1b[?1036s\x1b[?1036h";
// The progressive keyboard protocol: its flags asked for, with a device
// attributes request behind as the sentinel that every terminal answers; then
// only Escape and keys with modifiers disambiguated (flag 1), and undone.
inline constexpr char keyboardProtocolQuery[] = "\x1b[?u\x1b[c";
inline constexpr char keyboardProtocolOn[] = "\x1b[>1u";

struct TerminalHold
{
    int fd = -1;                            // the controlling terminal
    volatile sig_atomic_t held = 0;         // our modes are set
    const char* giveBack = giveBackBytes;   // what undoes them, for this terminal
    std::size_t giveBackLength = sizeof giveBackBytes - 1;
    termios original = {};   // as the user had it
    int wakeRead = -1;       // self-pipe: handlers wake WaitUntil
    int wakeWrite = -1;
    volatile sig_atomic_t resized = 0;             // SIGWINCH seen
    volatile sig_atomic_t continued = 0;           // SIGCONT seen: the terminal was someone else's
    volatile sig_atomic_t keyboardProtocol = 0;    // the terminal's key disambiguation is ours to undo
    volatile sig_atomic_t altPrefix = 0;           // the Alt prefix setting is ours to put back
    int answerReport = -1;                         // the starter's pipe for what the terminal answered
    volatile sig_atomic_t answerOutstanding = 0;   // asked, unanswered, and the starter takes the answer
    const char* takeOver = takeOverBytes;          // what sets our modes, for this terminal
    std::size_t takeOverLength = sizeof takeOverBytes - 1;
    struct sigaction previous[NSIG] = {};   // handlers before ours, for the crash signals
};
extern TerminalHold terminalHold;

// All async-signal-safe.
void SetBlocking(int fd, bool blocking);
// Sets our modes on the held terminal (raw mode, what takeOver says, and what
// is ours of the Alt prefix and the keyboard protocol).
void TakeTerminal();
// One byte for the starter's pipe; a starter that is gone has no use for it.
void ReportAnswer(char state);
// Undoes our modes; on an end with an answer still on its way echo stays off
// (the starter reads the answer next), while a stop gives the user's modes whole.
void GiveTerminalBack(bool ending = true);
// Dies by signal as if no handler had been set.
void RaiseByDefault(int signal);

// The handlers for the signals that end, crash, stop, continue and resize the
// program: each gives the terminal back or takes it again as the signal asks.
void HandleTerminalSignals();
