#include "hosts/terminal_hold.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "hosts/terminal_guard.h"

TerminalHold terminalHold;

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void SetBlocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Async-signal-safe.
void TakeTerminal()
{
    // Marked first: a signal from here on gives back whatever is already set.
    terminalHold.held = 1;
    termios raw = terminalHold.original;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminalHold.fd, TCSANOW, &raw);
    SetBlocking(terminalHold.fd, true);
    WriteToTerminal(terminalHold.fd, terminalHold.takeOver, terminalHold.takeOverLength);
    if (terminalHold.altPrefix)
        WriteToTerminal(terminalHold.fd, altPrefixOn, sizeof altPrefixOn - 1);
    if (terminalHold.keyboardProtocol)
        WriteToTerminal(terminalHold.fd, keyboardProtocolOn, sizeof keyboardProtocolOn - 1);
    SetBlocking(terminalHold.fd, false);
}

// Async-signal-safe. One line for the starter's pipe; a starter that is gone
// has no use for it.
void ReportAnswer(char state)
{
    if (terminalHold.answerReport < 0)
        return;
    if (write(terminalHold.answerReport, &state, 1) < 0) {
    }
}

// Async-signal-safe. On an end with an answer still on its way, echo stays
// off: the starter reads the answer next, and the terminal must not show it
// meanwhile. A stop gives the user's shell its modes whole.
void GiveTerminalBack(bool ending)
{
    if (!terminalHold.held)
        return;
    terminalHold.held = 0;
    const int savedErrno = errno;
    SetBlocking(terminalHold.fd, true);
    // The keyboard mode belongs to the alternate screen: undone before leaving it.
    if (terminalHold.keyboardProtocol)
        WriteToTerminal(terminalHold.fd, keyboardProtocolOffBytes, sizeof keyboardProtocolOffBytes - 1);
    if (terminalHold.altPrefix)
        WriteToTerminal(terminalHold.fd, altPrefixBackBytes, sizeof altPrefixBackBytes - 1);
    WriteToTerminal(terminalHold.fd, terminalHold.giveBack, terminalHold.giveBackLength);
    termios modes = terminalHold.original;
    if (ending && terminalHold.answerOutstanding)
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    tcsetattr(terminalHold.fd, TCSANOW, &modes);
    errno = savedErrno;
}

static void Wake()
{
    const int savedErrno = errno;
    const char byte = 0;
    if (write(terminalHold.wakeWrite, &byte, 1) < 0) {
        // A full pipe already wakes the waiter.
    }
    errno = savedErrno;
}

void RaiseByDefault(int signal)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

static void OnEndingSignal(int signal)
{
    GiveTerminalBack();
    RaiseByDefault(signal);
}

static void OnCrashSignal(int signal)
{
    GiveTerminalBack();
    // Whoever handled it before us (a sanitizer's report, or the default core
    // dump) gets it next: a fault happens again on return, a raised signal is
    // raised again.
    sigaction(signal, &terminalHold.previous[signal], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

static void OnStopSignal(int)
{
    const int savedErrno = errno;
    GiveTerminalBack(false);
    RaiseByDefault(SIGTSTP);   // stops here until SIGCONT, whose handler takes the terminal again
    if (!terminalHold.held) {
        // Not stopped after all (an orphaned process group ignores the stop),
        // or continued before its handler could run: carry on with the terminal.
        TakeTerminal();
        terminalHold.continued = 1;
        Wake();
    }
    errno = savedErrno;
    struct sigaction again = {};
    again.sa_handler = OnStopSignal;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &again, nullptr);
}

static void OnContinueSignal(int)
{
    const int savedErrno = errno;
    if (terminalHold.fd >= 0) {
        TakeTerminal();
        terminalHold.continued = 1;
        Wake();
    }
    errno = savedErrno;
}

static void OnResizeSignal(int)
{
    terminalHold.resized = 1;
    Wake();
}

static void Handle(int signal, void (*handler)(int), struct sigaction* previous = nullptr)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, previous);
}

void HandleTerminalSignals()
{
    for (int signal : endingSignals)
        Handle(signal, OnEndingSignal);
    for (int signal : crashSignals)
        Handle(signal, OnCrashSignal, &terminalHold.previous[signal]);
    Handle(SIGTSTP, OnStopSignal);
    Handle(SIGCONT, OnContinueSignal);
    Handle(SIGWINCH, OnResizeSignal);
}
