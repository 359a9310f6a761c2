#include "hosts/host_console.h"

#include "hosts/host_programs.h"
#include "hosts/terminal_input.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{

constexpr char clearBytes[] = "\x1b[H\x1b[2J";
// Signals that end the starter: the terminal must not stay raw behind it. With
// the terminal's own signal keys off while waiting, these come only from kill.
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

termios userModes = {};   // the modes to put back, for the signal handler too

void PutUserModesBack()
{
    tcsetattr(STDIN_FILENO, TCSANOW, &userModes);
}

void OnEndingSignal(int signalNumber)
{
    PutUserModesBack();
    // Held back while this handler runs, the signal raised again ends the starter as it asked.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// The next byte of the key being read, when it comes within keyBytePaceMs.
bool ReadKeyByte(unsigned char& byte)
{
    pollfd ready = {STDIN_FILENO, POLLIN, 0};
    int got;
    do
        got = poll(&ready, 1, keyBytePaceMs);
    while (got < 0 && errno == EINTR);
    return got > 0 && (ready.revents & POLLIN) != 0 && read(STDIN_FILENO, &byte, 1) == 1;
}

// Reads the rest of the key that began with first, one byte at a time, for as
// long as the shell's decoder says the bytes so far may begin a longer key, so
// that none of it reaches the next program as keys of its own, while whatever
// was typed after the key stays for it. A terminal that splits a sequence (GNU
// screen, a slow line) still gives one key; a lone Escape is known when nothing
// follows it within the pace.
void ReadRestOfKey(unsigned char first)
{
    TerminalInput input;
    FeedTerminalInput(input, &first, 1);
    HostEvent event;
    while (NextTerminalEvent(input, false, event) == TerminalDecode::needMore) {
        unsigned char byte = 0;
        if (!ReadKeyByte(byte))
            return;
        FeedTerminalInput(input, &byte, 1);
    }
}

}   // namespace

bool HasKeyboardTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

int WaitForHostKey(std::string_view prompt, std::string_view accepted)
{
    if (!HasKeyboardTerminal() || tcgetattr(STDIN_FILENO, &userModes) != 0) {
        WriteHostBytes(STDOUT_FILENO, prompt);
        return -1;
    }
    struct sigaction restoring = {};
    restoring.sa_handler = OnEndingSignal;
    sigemptyset(&restoring.sa_mask);
    struct sigaction saved[std::size(endingSignals)] = {};
    for (int i = 0; i < static_cast<int>(std::size(endingSignals)); ++i)
        sigaction(endingSignals[i], &restoring, &saved[i]);

    // Every key counts, Ctrl+C too, as at a DOS prompt's pause; nothing is echoed.
    int key = -1;
    termios raw = userModes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    const bool isRaw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    WriteHostBytes(STDOUT_FILENO, prompt);
    while (isRaw) {
        unsigned char first = 0;
        ssize_t got;
        do
            got = read(STDIN_FILENO, &first, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1)
            break;
        ReadRestOfKey(first);
        if (accepted.empty() || accepted.find(static_cast<char>(first)) != std::string_view::npos) {
            key = first;
            break;
        }
    }
    if (isRaw)
        PutUserModesBack();
    for (int i = 0; i < static_cast<int>(std::size(endingSignals)); ++i)
        sigaction(endingSignals[i], &saved[i], nullptr);
    return key;
}

void ClearHostTerminal()
{
    if (isatty(STDOUT_FILENO) != 0)
        WriteHostBytes(STDOUT_FILENO, clearBytes);
}
