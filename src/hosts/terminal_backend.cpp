#include "hosts/terminal_backend.h"

#include "hosts/headless_backend.h"
#include "hosts/terminal_guard.h"
#include "hosts/terminal_hold.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// ---- Opening and closing ----

bool TerminalBackend::CheckTerminal(const char* programName)
{
    if (isatty(STDIN_FILENO))
        return true;
    std::fprintf(stderr, "%s: standard input is not a terminal; start it from a terminal.\n", programName);
    return false;
}

bool TerminalBackend::Open(const char* programName)
{
    if (terminalHold.fd >= 0) {
        std::fprintf(stderr, "%s: the terminal is taken over already\n", programName);
        return false;
    }
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && isatty(STDIN_FILENO))
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || tcgetattr(fd, &terminalHold.original) != 0) {
        std::fprintf(stderr, "%s: cannot use the terminal: %s\n", programName, std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return false;
    }
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: cannot set up signals: %s\n", programName, std::strerror(errno));
        close(fd);
        return false;
    }
    terminalHold.fd = fd;
    terminalHold.keyboardProtocol = 0;
    terminalHold.altPrefix = 0;
    terminalHold.answerOutstanding = 0;
    TakeStarterAnswers();
    terminalHold.wakeRead = wake[0];
    terminalHold.wakeWrite = wake[1];
    HandleTerminalSignals();

    picture = TerminalPicture{};
    picture.colourMode = ColourModeFor(std::getenv("TERM"), std::getenv("COLORTERM"));
    picture.linuxConsole = IsLinuxConsole(std::getenv("TERM"));
    picture.narrowGlyphs = LocaleIsNarrow(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    if (picture.linuxConsole) {
        terminalHold.giveBack = giveBackLinuxBytes;
        terminalHold.giveBackLength = sizeof giveBackLinuxBytes - 1;
    }
    mouseReports = WantsMouseReports(std::getenv("QBK_MOUSE"), CurrentMultiplexer());
    terminalHold.takeOver = mouseReports ? takeOverBytes : takeOverWithoutMouseBytes;
    terminalHold.takeOverLength = mouseReports ? sizeof takeOverBytes - 1 : sizeof takeOverWithoutMouseBytes - 1;
    TakeTerminal();
    MeasureTerminal();
    lastInputAt = Microseconds();
    return true;
}

// The terminal answers the question behind the first picture in its own time
// (slowly over a network); an answer still on its way when the terminal is
// given back would be typed into whatever runs next. So a normal end waits a
// little for it, reading, and dropping, whatever comes meanwhile.
constexpr std::int64_t answerWaitMicroseconds = 100000;

void TerminalBackend::AwaitAnswer()
{
    if (!keyboardQueried || !terminalHold.held)
        return;
    // The starter takes an answer still on its way itself; only one already
    // begun is read to its end here, as the starter could not tell its rest.
    const bool waits = terminalHold.answerReport < 0 || input.count > 0;
    const std::int64_t until = Microseconds() + (waits ? answerWaitMicroseconds : 0);
    for (;;) {
        // Never waited out: a partial answer stays whole until the rest comes.
        HostEvent dropped;
        while (!input.attributesAnswered && NextTerminalEvent(input, false, dropped) == TerminalDecode::event) {
        }
        const std::int64_t left = until - Microseconds();
        if (input.attributesAnswered || left <= 0)
            break;
        pollfd entry = {terminalHold.fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>((left + 999) / 1000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (entry.revents & POLLIN) == 0)
            break;
        std::uint8_t bytes[512];
        const int room = TerminalInputRoom(input);
        if (room == 0)
            break;
        const ssize_t count = read(terminalHold.fd, bytes, room < 512 ? static_cast<std::size_t>(room) : sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            break;
        FeedTerminalInput(input, bytes, static_cast<int>(count));
    }
    NoteAnswer();
}

// What the starter tells this start: the terminal's answer when it is known
// already (then nothing is asked), and the pipe to report into when not.
void TerminalBackend::TakeStarterAnswers()
{
    terminalHold.answerReport = -1;
    answerNoted = false;
    flagsNoted = false;
    const char* known = std::getenv(keyboardAnswerVariable);
    if (known != nullptr && (std::strcmp(known, "protocol") == 0 || std::strcmp(known, "plain") == 0)) {
        // As if asked and answered: the protocol goes on at the first look at input.
        keyboardQueried = true;
        answerNoted = true;
        input.keyboardAnswered = std::strcmp(known, "protocol") == 0;
        input.attributesAnswered = true;
        return;
    }
    const char* report = std::getenv(answerReportVariable);
    if (report == nullptr || *report == '\0')
        return;
    char* end = nullptr;
    const long fd = std::strtol(report, &end, 10);
    if (*end != '\0' || fd <= STDERR_FILENO || fd > 1 << 20 || fcntl(static_cast<int>(fd), F_GETFD) < 0)
        return;
    terminalHold.answerReport = static_cast<int>(fd);
    fcntl(terminalHold.answerReport, F_SETFD, FD_CLOEXEC);
}

// Once the terminal has answered, the starter hears what it said.
void TerminalBackend::NoteAnswer()
{
    if (!flagsNoted && input.keyboardAnswered && !input.attributesAnswered) {
        flagsNoted = true;
        ReportAnswer(answerAskedFlagsSeen);
    }
    if (answerNoted || !input.attributesAnswered)
        return;
    answerNoted = true;
    terminalHold.answerOutstanding = 0;
    ReportAnswer(input.keyboardAnswered ? answerProtocol : answerPlain);
}

TerminalBackend::~TerminalBackend()
{
    if (terminalHold.fd < 0)
        return;
    Flush(true);
    AwaitAnswer();
    GiveTerminalBack();
    const int fd = terminalHold.fd;
    terminalHold.fd = -1;
    close(fd);
}

void TerminalBackend::Exit(int code)
{
    if (terminalHold.fd >= 0) {
        Flush(true);
        AwaitAnswer();
        GiveTerminalBack();
    }
    // DOS ends its lines with CR LF; on the host a line ends with LF alone.
    std::string hostText;
    for (std::size_t i = 0; i < standardOutput.size(); ++i) {
        if (!(standardOutput[i] == '\r' && i + 1 < standardOutput.size() && standardOutput[i + 1] == '\n'))
            hostText += standardOutput[i];
    }
    WriteToTerminal(STDOUT_FILENO, hostText.data(), hostText.size());
    _exit(code);
}

void TerminalBackend::HangUp()
{
    // The terminal is gone (end of input, hang-up): end as a hang-up would.
    GiveTerminalBack();
    RaiseByDefault(SIGHUP);
    _exit(128 + SIGHUP);
}

// ---- Output ----

void TerminalBackend::Flush(bool wait)
{
    while (outputSent < output.size()) {
        const ssize_t written = write(terminalHold.fd, output.data() + outputSent, output.size() - outputSent);
        if (written > 0) {
            outputSent += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!wait)
                return;
            pollfd entry = {terminalHold.fd, POLLOUT, 0};
            if (poll(&entry, 1, 1000) <= 0)
                break;
        } else {
            break;   // the terminal is gone; what was not written never will be
        }
    }
    output.clear();
    outputSent = 0;
}

// The newest page goes out only when the last picture has: a terminal that
// takes its time gets fewer, later pictures, never a backlog.
void TerminalBackend::Draw()
{
    if (outputSent < output.size())
        Flush(false);
    if (outputSent < output.size() || !havePage || tooSmall)
        return;
    RenderPage(picture, page, cursorColumn, cursorRow, cursorShape, output);
    if (!keyboardQueried) {
        // Behind the first picture, so asking costs it nothing. The starter
        // hears of the question first: should this shell end before the answer
        // comes, the starter takes it off the terminal.
        ReportAnswer(answerAsked);
        terminalHold.answerOutstanding = terminalHold.answerReport >= 0;
        output += keyboardProtocolQuery;
        keyboardQueried = true;
    }
    Flush(false);
}

void TerminalBackend::MeasureTerminal()
{
    winsize size = {};
    if (ioctl(terminalHold.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    // At 24 rows the page's first row, a frame line on every screen, is left out.
    tooSmall = columns < pageColumns || rows < pageRows - 1;
    PlacePage(picture, columns, rows);
    input.pageLeft = picture.left;
    input.pageTop = picture.top;
    // The mouse stays where it was in the terminal, now over another page cell;
    // the pointer goes there at once, not only once the mouse moves.
    HostEvent moved;
    if (!tooSmall && FollowPageMove(input, moved)) {
        pageMove = moved;
        havePageMove = true;
    }
    InvalidatePicture(picture);
    if (tooSmall) {
        RenderSmallTerminalNotice(picture, columns, rows, output);
        Flush(false);
    } else {
        Draw();
    }
}

void TerminalBackend::Present(const std::uint8_t* newPage, int newCursorColumn, int newCursorRow,
                              std::uint16_t newCursorShape)
{
    std::memcpy(page, newPage, pageBytes);
    cursorColumn = newCursorColumn;
    cursorRow = newCursorRow;
    cursorShape = newCursorShape;
    havePage = true;
    HandleNotices(false);
    Draw();
}

void TerminalBackend::Tone(unsigned hz)
{
    if (hz != 0 && !toneOn) {
        output += '\a';
        Flush(false);
    }
    toneOn = hz != 0;
}

void TerminalBackend::StandardOutput(const char* bytes, int count)
{
    standardOutput.append(bytes, static_cast<std::size_t>(count));
}

// ---- Input ----

void TerminalBackend::HandleNotices(bool drainWakes)
{
    // The flags say everything; the wake bytes matter only to a poll that waits.
    char drain[64];
    while (drainWakes && read(terminalHold.wakeRead, drain, sizeof drain) > 0) {
    }
    if (terminalHold.continued) {
        // Someone else had the terminal: its size and contents are unknown.
        terminalHold.continued = 0;
        terminalHold.resized = 0;
        output.clear();
        outputSent = 0;
        MeasureTerminal();
    }
    if (terminalHold.resized) {
        terminalHold.resized = 0;
        MeasureTerminal();
    }
}

void TerminalBackend::ReadInput(bool knownReady)
{
    std::uint8_t bytes[512];
    const int room = TerminalInputRoom(input);
    if (room == 0)
        return;
    // A program polls far more often than anyone types; looking more than once
    // a millisecond finds nothing new, and a waiting program is woken by poll.
    const std::int64_t now = Microseconds();
    if (!knownReady && now - lastLookAt < lookIntervalMicroseconds)
        return;
    lastLookAt = now;
    const ssize_t count = read(terminalHold.fd, bytes, room < 512 ? static_cast<std::size_t>(room) : sizeof bytes);
    if (count == 0 || (count < 0 && errno == EIO))
        HangUp();
    if (count <= 0)
        return;
    lastInputAt = Microseconds();
    FeedTerminalInput(input, bytes, static_cast<int>(count));
}

// Keys and clicks at the notice would act on a screen nobody can see; only
// Escape, which backs out of everything, gets through, so a terminal that cannot
// grow (80 x 24 is common) is not a trap. Releases pass too, so no button seems
// held once the picture is back.
static bool PassesTheNotice(const HostEvent& event, std::uint8_t buttonsDown)
{
    if (event.kind == HostEventKind::key)
        return (event.keyWord & 0xFF) == 0x1B;
    return (event.buttons & ~buttonsDown) == 0 && event.buttons != buttonsDown;
}

// A press and its release often arrive together (a quick tap, a terminal
// that sends both at once). The machine reads the buttons as they are after
// a poll point, so a release delivered with its press would hide the click:
// the release, and everything after it, waits until the press had this long.
constexpr std::int64_t shortestPressMicroseconds = 30000;

bool TerminalBackend::TakeEvent(HostEvent& event, bool readFirst)
{
    if (haveEvent) {
        event = nextEvent;
        haveEvent = false;
        return true;
    }
    if (havePageMove) {
        event = pageMove;
        havePageMove = false;
        return true;
    }
    if (haveHeldRelease) {
        if (Microseconds() < heldReleaseUntil)
            return false;
        haveHeldRelease = false;
        event = heldRelease;
    } else {
        HostEvent decoded;
        bool got = !readFirst && NextTerminalEvent(input, false, decoded) == TerminalDecode::event;
        bool waitedOut = false;
        if (!got) {
            ReadInput(readFirst);
            // Only bytes that may begin a sequence wait; with none, nothing is waited out.
            waitedOut = input.count > 0 && Microseconds() - lastInputAt >= escapeWaitMicroseconds;
            if (waitedOut) {
                // Before an unfinished sequence is given up, whatever came meanwhile is read.
                ReadInput(true);
                waitedOut = Microseconds() - lastInputAt >= escapeWaitMicroseconds;
            }
            got = NextTerminalEvent(input, waitedOut, decoded) == TerminalDecode::event;
        }
        while (got && tooSmall && !PassesTheNotice(decoded, deliveredButtons))
            got = NextTerminalEvent(input, waitedOut, decoded) == TerminalDecode::event;
        NoteAnswer();
        if (input.keyboardAnswered && !terminalHold.keyboardProtocol && terminalHold.held) {
            // The terminal speaks the keyboard protocol: Escape needs no wait from now on.
            terminalHold.keyboardProtocol = 1;
            output += keyboardProtocolOn;
            Flush(false);
        }
        if (input.attributesAnswered && !input.keyboardAnswered && !terminalHold.altPrefix && terminalHold.held) {
            // Without the protocol, Alt with a letter comes as ESC and the letter.
            terminalHold.altPrefix = 1;
            output += altPrefixOn;
            Flush(false);
        }
        if (!got)
            return false;
        const bool releases = decoded.kind == HostEventKind::mouse && (deliveredButtons & ~decoded.buttons) != 0;
        if (releases && Microseconds() - pressDeliveredAt < shortestPressMicroseconds) {
            heldRelease = decoded;
            haveHeldRelease = true;
            heldReleaseUntil = pressDeliveredAt + shortestPressMicroseconds;
            return false;
        }
        event = decoded;
    }
    if (event.kind == HostEventKind::mouse) {
        if ((event.buttons & ~deliveredButtons) != 0)
            pressDeliveredAt = Microseconds();
        deliveredButtons = event.buttons;
    }
    return true;
}

bool TerminalBackend::PollEvent(HostEvent& event)
{
    HandleNotices(false);
    return TakeEvent(event, false);
}

void TerminalBackend::WaitUntil(std::int64_t deadline)
{
    for (;;) {
        HandleNotices(true);
        if (haveEvent || TakeEvent(nextEvent, false)) {
            haveEvent = true;
            return;
        }
        const std::int64_t now = Microseconds();
        if (now >= deadline)
            return;
        std::int64_t wait = deadline - now;
        if (haveHeldRelease && heldReleaseUntil - now < wait)
            wait = heldReleaseUntil - now > 0 ? heldReleaseUntil - now : 0;
        if (input.count > 0) {
            // Bytes that may begin a sequence: look again when the escape wait ends.
            const std::int64_t escapeEnds = lastInputAt + escapeWaitMicroseconds - now;
            wait = escapeEnds < wait ? (escapeEnds > 0 ? escapeEnds : 0) : wait;
        }
        const bool writing = outputSent < output.size();
        pollfd entries[2] = {{terminalHold.fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0},
                             {terminalHold.wakeRead, POLLIN, 0}};
        const int ready = poll(entries, 2, static_cast<int>((wait + 999) / 1000));
        if (ready < 0 && errno != EINTR)
            return;
        if ((entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            HangUp();
        if ((entries[0].revents & POLLOUT) != 0)
            Draw();
        if ((entries[0].revents & POLLIN) != 0 && TakeEvent(nextEvent, true)) {
            haveEvent = true;
            return;
        }
    }
}

// ---- Time and the rest ----

std::int64_t TerminalBackend::Microseconds()
{
    return HostMicroseconds();
}

HostDateTime TerminalBackend::LocalTime()
{
    return clockFixed ? fixedClock : HostLocalTime();
}

void TerminalBackend::FixClock(const HostDateTime& at)
{
    clockFixed = true;
    fixedClock = at;
}

bool TerminalBackend::HasMouse()
{
    // When reports were asked for: a terminal without them simply never sends any.
    return mouseReports;
}
