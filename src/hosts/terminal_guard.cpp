#include "hosts/terminal_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "hosts/terminal_input.h"

namespace
{

// ---- The terminal's description ----

// The compiled terminfo entry for term, from the places the terminal library
// looks: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's directories.
bool ReadTerminfoEntry(const char* term, std::string& entry)
{
    std::string directories[16];
    int count = 0;
    auto add = [&](const std::string& directory) {
        if (!directory.empty() && count < 16)
            directories[count++] = directory;
    };
    if (const char* terminfo = std::getenv("TERMINFO"))
        add(terminfo);
    if (const char* home = std::getenv("HOME"))
        add(std::string(home) + "/.terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS")) {
        std::string rest = list;
        for (std::size_t colon; (colon = rest.find(':')) != std::string::npos; rest.erase(0, colon + 1))
            add(rest.substr(0, colon));
        add(rest);
    }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
        add(system);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (int i = 0; i < count; ++i) {
        for (const std::string& letter : {std::string(1, term[0]), std::string(hex)}) {
            const std::string path = directories[i] + "/" + letter + "/" + term;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            char buffer[8192];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            close(fd);
            if (got > 0) {
                entry.assign(buffer, static_cast<std::size_t>(got));
                return true;
            }
        }
    }
    return false;
}

int Short(const std::string& entry, std::size_t at)
{
    if (at + 2 > entry.size())
        return -1;
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(entry[at]) | static_cast<std::uint8_t>(entry[at + 1])
                                                                                << 8);
}

// Whether the entry has cursor_address (cup), string capability 10. The header is
// six little-endian shorts: magic, then the sizes of the names, the booleans, the
// numbers (shorts, or ints in the 32-bit format) and the string offsets.
bool HasCursorAddressing(const std::string& entry)
{
    constexpr int cursorAddress = 10;
    const int magic = Short(entry, 0);
    const int numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    const int namesSize = Short(entry, 2);
    const int booleans = Short(entry, 4);
    const int numbers = Short(entry, 6);
    const int strings = Short(entry, 8);
    if (numberSize == 0 || namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0)
        return true;   // not a format we know: no reason to refuse
    if (strings <= cursorAddress)
        return false;
    std::size_t at = 12 + static_cast<std::size_t>(namesSize + booleans);
    at += at % 2;   // the numbers start on an even byte
    at += static_cast<std::size_t>(numbers * numberSize);
    const int offset = Short(entry, at + 2 * cursorAddress);
    return offset >= 0;
}

// ---- The saved modes ----

// The terminal as the starter found it, kept for the whole run of the
// starter: every shell it starts hands it back to these.
struct SavedModes
{
    bool saved = false;
    termios modes = {};
};
SavedModes savedModes;
// What the terminal said of the keyboard protocol, as far as the starter
// knows: a terminal that speaks it was never sent the Alt prefix setting.
KeyboardKnowledge lastKnown = KeyboardKnowledge::unknown;

// The controlling terminal, when this process's group has it in the foreground
// (a starter in the background must not touch it, nor be stopped for trying).
int ForegroundTerminal()
{
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}   // namespace

void WriteToTerminal(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return;   // the terminal has gone: nothing left to restore
        }
    }
}

const char* UnusableTerminalReason(const char* term)
{
    if (term == nullptr || term[0] == '\0')
        return "TERM is not set, so the terminal's kind is unknown; a full-screen program needs one";
    if (std::strcmp(term, "dumb") == 0)
        return "the terminal is a dumb terminal (TERM=dumb), which cannot place the cursor";
    std::string entry;
    if (std::strchr(term, '/') == nullptr && ReadTerminfoEntry(term, entry) && !HasCursorAddressing(entry))
        return "the terminal named by TERM cannot place the cursor";
    return nullptr;
}

Multiplexer NearestMultiplexer(const char* const ancestorNames[], int count)
{
    for (int i = 0; i < count; ++i) {
        const char* name = ancestorNames[i];
        if (strcasecmp(name, "screen") == 0)
            return Multiplexer::gnuScreen;
        if (std::strncmp(name, "tmux", 4) == 0)
            return Multiplexer::tmux;
    }
    return Multiplexer::none;
}

Multiplexer CurrentMultiplexer()
{
    // Both leave their mark in the environment of what runs inside them; without
    // either, the ancestors need no reading.
    const char* sty = std::getenv("STY");
    const char* tmux = std::getenv("TMUX");
    const bool marked = (sty != nullptr && sty[0] != '\0') || (tmux != nullptr && tmux[0] != '\0');
    if (!marked)
        return Multiplexer::none;
    constexpr int deepest = 32;
    char names[deepest][32] = {};
    const char* found[deepest] = {};
    int count = 0;
    long pid = getppid();
    while (pid > 1 && count < deepest) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        char stat[512] = {};
        const ssize_t got = read(fd, stat, sizeof stat - 1);
        close(fd);
        // pid (name) state ppid ...: the name may hold spaces and parentheses.
        const char* nameStart = got > 0 ? std::strchr(stat, '(') : nullptr;
        const char* nameEnd = got > 0 ? std::strrchr(stat, ')') : nullptr;
        if (nameStart == nullptr || nameEnd == nullptr || nameEnd < nameStart)
            break;
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(nameEnd - nameStart - 1), 31);
        std::memcpy(names[count], nameStart + 1, length);
        found[count] = names[count];
        ++count;
        pid = std::strtol(nameEnd + 4, nullptr, 10);   // past ") S "
    }
    const Multiplexer nearest = NearestMultiplexer(found, count);
    if (nearest != Multiplexer::none || count > 0)
        return nearest;
    return sty != nullptr && sty[0] != '\0' && (tmux == nullptr || tmux[0] == '\0') ? Multiplexer::gnuScreen
                                                                                    : Multiplexer::none;
}

bool WantsMouseReports(const char* setting, Multiplexer multiplexer)
{
    if (setting != nullptr && strcasecmp(setting, "on") == 0)
        return true;
    if (setting != nullptr && strcasecmp(setting, "off") == 0)
        return false;
    return multiplexer != Multiplexer::gnuScreen;
}

bool CheckTerminalType(const char* programName)
{
    const char* term = std::getenv("TERM");
    const char* reason = UnusableTerminalReason(term);
    if (reason == nullptr)
        return true;
    std::fprintf(stderr, "%s: %s\n", programName, reason);
    return false;
}

void SaveTerminalModes()
{
    savedModes.saved = false;
    const int fd = ForegroundTerminal();
    if (fd < 0)
        return;
    savedModes.saved = tcgetattr(fd, &savedModes.modes) == 0;
    close(fd);
}

void GiveTerminalBackAfterShell()
{
    if (!savedModes.saved)
        return;
    const int fd = ForegroundTerminal();
    if (fd < 0)
        return;
    // A shell that gave the terminal back put its modes back last: then the rest
    // is done too, and clearing again would wipe the user's screen.
    termios now = {};
    if (tcgetattr(fd, &now) == 0 && SameModes(now, savedModes.modes)) {
        close(fd);
        return;
    }
    const char* term = std::getenv("TERM");
    const bool linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    // The Linux console never speaks the keyboard protocol.
    if (!linuxConsole)
        WriteToTerminal(fd, keyboardProtocolOffBytes, sizeof keyboardProtocolOffBytes - 1);
    if (lastKnown != KeyboardKnowledge::protocol)
        WriteToTerminal(fd, altPrefixBackBytes, sizeof altPrefixBackBytes - 1);
    if (linuxConsole)
        WriteToTerminal(fd, giveBackLinuxBytes, sizeof giveBackLinuxBytes - 1);
    else
        WriteToTerminal(fd, giveBackBytes, sizeof giveBackBytes - 1);
    tcsetattr(fd, TCSADRAIN, &savedModes.modes);
    close(fd);
}

// ---- The terminal's answers, once per run of the starter ----

namespace
{

std::int64_t Milliseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The starter's quiet reading: no echo, no lines, and the bytes as typed, so
// that what is not the answer can go back as it came.
termios QuietModes(const termios& modes)
{
    termios quiet = modes;
    quiet.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP);
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    return quiet;
}

// Takes the answer off the terminal it came to, puts back the keys typed
// around it, and leaves the terminal's modes as the shell should have left
// them.
KeyboardKnowledge TakeTerminalAnswer(bool shellGaveBack)
{
    const int fd = ForegroundTerminal();
    if (fd < 0)
        return KeyboardKnowledge::plain;
    termios found = {};
    const bool haveFound = tcgetattr(fd, &found) == 0;
    if (haveFound) {
        const termios quiet = QuietModes(found);
        tcsetattr(fd, TCSANOW, &quiet);
    }
    std::string kept;
    const KeyboardKnowledge known = TakeAnswerFromTerminal(fd, answerTakeMs, kept);
    if (shellGaveBack && savedModes.saved)
        tcsetattr(fd, TCSANOW, &savedModes.modes);
    else if (haveFound)
        tcsetattr(fd, TCSANOW, &found);
    PutBackTyped(fd, kept);
    close(fd);
    return known;
}

// Reads one byte when one comes within waitMs (0: only one already there).
enum class ByteRead : std::uint8_t
{
    byte,
    none,
    gone
};
ByteRead ReadByte(int fd, std::int64_t waitMs, std::uint8_t& byte)
{
    for (;;) {
        pollfd entry = {fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(waitMs, 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return ByteRead::none;
        if (ready < 0 || (entry.revents & POLLIN) == 0)
            return ByteRead::gone;
        const ssize_t got = read(fd, &byte, 1);
        if (got == 1)
            return ByteRead::byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return ByteRead::gone;
    }
}

}   // namespace

KeyboardKnowledge TakeAnswerFromTerminal(int fd, int waitMs, std::string& kept)
{
    // A byte at a time: once the answer is complete nothing behind it has been
    // read, so where no key came before it every later key stays where it is.
    const std::int64_t until = Milliseconds() + waitMs;
    std::int64_t lastByteAt = Milliseconds();
    kept.clear();
    std::string held;   // read, not yet known to be answer or key
    bool flagsSeen = false;
    bool answered = false;
    for (;;) {
        while (!held.empty() && !answered) {
            int length = 1;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(held.data());
            const AnswerScan scan = ScanTerminalAnswer(bytes, static_cast<int>(held.size()), length);
            if (scan == AnswerScan::partial)
                break;
            if (scan == AnswerScan::notAnswer)
                kept += held[0];
            // The protocol's flags count only when they come before the attributes.
            flagsSeen = flagsSeen || scan == AnswerScan::keyboardFlags;
            answered = scan == AnswerScan::attributes;
            held.erase(0, static_cast<std::size_t>(length));
        }
        if (answered)
            break;
        const std::int64_t now = Milliseconds();
        std::int64_t left = until - now;
        // An answer begun is waited for to its end, at the terminal's own pace,
        // so that no tail of it is left behind for the program that runs next.
        if (!held.empty())
            left = std::max(left, lastByteAt + answerByteGapMs - now);
        std::uint8_t byte = 0;
        if (ReadByte(fd, left, byte) != ByteRead::byte)
            break;
        lastByteAt = Milliseconds();
        held += static_cast<char>(byte);
    }
    // What stopped unfinished: the beginning of an answer is dropped whole; an
    // Escape (and an Escape with its bracket) was typed.
    if (held.size() < 3)
        kept += held;
    if (!kept.empty()) {
        // Keys went before the answer: those behind it are taken too, so that
        // all go back in the order they came.
        std::uint8_t byte = 0;
        while (ReadByte(fd, 0, byte) == ByteRead::byte)
            kept += static_cast<char>(byte);
    }
    // No answer at all within the wait: a terminal that does not answer, which
    // is then never asked again.
    return flagsSeen ? KeyboardKnowledge::protocol : KeyboardKnowledge::plain;
}

bool PutBackTyped(int fd, const std::string& bytes)
{
    for (const char c : bytes)
        if (ioctl(fd, TIOCSTI, &c) != 0)
            return false;
    return true;
}

namespace
{

KeyboardKnowledge HeardAnswer(char last, KeyboardKnowledge known, bool shellGaveBack)
{
    if (last == answerProtocol)
        return KeyboardKnowledge::protocol;
    if (last == answerPlain)
        return KeyboardKnowledge::plain;
    if (last == answerAsked)
        return TakeTerminalAnswer(shellGaveBack);
    if (last == answerAskedFlagsSeen) {
        TakeTerminalAnswer(shellGaveBack);
        return KeyboardKnowledge::protocol;
    }
    return known;   // not asked (the shell ended before its first picture, or was told)
}

}   // namespace

void OpenAnswerReport(AnswerReport& report, KeyboardKnowledge known)
{
    report = AnswerReport{};
    unsetenv(answerReportVariable);
    if (known == KeyboardKnowledge::unknown)
        unsetenv(keyboardAnswerVariable);
    else
        setenv(keyboardAnswerVariable, known == KeyboardKnowledge::protocol ? "protocol" : "plain", 1);
    if (known != KeyboardKnowledge::unknown)
        return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Only the shell's end goes across the exec.
    fcntl(ends[1], F_SETFD, 0);
    report.readEnd = ends[0];
    report.writeEnd = ends[1];
    setenv(answerReportVariable, std::to_string(ends[1]).c_str(), 1);
}

KeyboardKnowledge CloseAnswerReport(AnswerReport& report, KeyboardKnowledge known, bool shellGaveBack)
{
    unsetenv(answerReportVariable);
    unsetenv(keyboardAnswerVariable);
    if (report.writeEnd >= 0)
        close(report.writeEnd);
    char last = 0;
    if (report.readEnd >= 0) {
        char bytes[64];
        for (ssize_t got; (got = read(report.readEnd, bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR);)
            if (got > 0)
                last = bytes[got - 1];
        close(report.readEnd);
    }
    report = AnswerReport{};
    lastKnown = HeardAnswer(last, known, shellGaveBack);
    return lastKnown;
}
