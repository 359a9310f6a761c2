/*
 * Runs a test program in a forked child and brings its final state back through a pipe as one flat
 * byte string. In the child, SendResults is installed as the host's exit hook and writes exit
 * code, page, cursor, tones and output. The parent reads to the end of the pipe, reaps the child
 * and lets ParseResults unpack the bytes. Writer and parser share no format description, so a
 * field added, widened or moved in one must change the same way in the other.
 */
#include "support/child_run.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "machine/machine.h"

std::string ProgramResult::Row(int row) const
{
    std::string text;
    if (row < 1 || row > pageRows || page.size() != static_cast<std::size_t>(pageBytes))
        return text;
    for (int column = 1; column <= pageColumns; ++column)
        text += static_cast<char>(CharAt(column, row));
    return text;
}

std::uint8_t ProgramResult::CharAt(int column, int row) const
{
    if (column < 1 || column > pageColumns || row < 1 || row > pageRows ||
        page.size() != static_cast<std::size_t>(pageBytes))
        return 0;
    // Cells are stored row by row as a character byte followed by an attribute byte. With 80
    // columns, column 3 of row 2 is at ((2 - 1) * 80 + 2) * 2 = 164, and its attribute at 165.
    return static_cast<std::uint8_t>(page[((row - 1) * pageColumns + column - 1) * 2]);
}

std::uint8_t ProgramResult::AttrAt(int column, int row) const
{
    if (column < 1 || column > pageColumns || row < 1 || row > pageRows ||
        page.size() != static_cast<std::size_t>(pageBytes))
        return 0;
    return static_cast<std::uint8_t>(page[((row - 1) * pageColumns + column - 1) * 2 + 1]);
}

const std::uint8_t* ShownTextPage()
{
    // Video mode 7 is the monochrome text mode, which has its own segment. Adding the page offset
    // makes the result follow a program that shows another page than the first.
    const std::uint16_t segment = PeekByte(biosDataSegment, bdaVideoMode) == 7 ? monoTextSegment : colourTextSegment;
    return MemoryAt(segment, PeekWord(biosDataSegment, bdaPageOffset));
}

static void Put(std::string& out, const void* bytes, std::size_t count)
{
    out.append(static_cast<const char*>(bytes), count);
}

template <typename T> static void PutValue(std::string& out, T value)
{
    Put(out, &value, sizeof value);
}

// Moves at forward only on success, so a short string leaves both at and value as they were. The
// bytes are copied because a field can start at an unaligned position.
template <typename T> static bool TakeValue(const std::string& in, std::size_t& at, T& value)
{
    if (at + sizeof value > in.size())
        return false;
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

static void SendResults(int fd, const ScriptedBackend& host, int code)
{
    std::string out;
    PutValue<std::int32_t>(out, code);
    // The exit code alone does not prove it: a program may end with the same number while its
    // script still has keys, so the host must agree.
    PutValue<std::uint8_t>(out, code == scriptUsedUpExitCode && host.ScriptDone() ? 1 : 0);
    Put(out, ShownTextPage(), pageBytes);
    const std::uint8_t page = PeekByte(biosDataSegment, bdaActivePage) & 7;
    // The BIOS keeps one word per page, column in the low byte and row in the high byte, both from
    // 0. A word of 0x0C27 is sent as column 40, row 13.
    const std::uint16_t cursor = PeekWord(biosDataSegment, static_cast<std::uint16_t>(bdaCursorPositions + 2 * page));
    PutValue<std::int32_t>(out, (cursor & 0xFF) + 1);
    PutValue<std::int32_t>(out, (cursor >> 8) + 1);
    PutValue<std::uint32_t>(out, static_cast<std::uint32_t>(host.Tones().size()));
    for (const HeardTone& tone : host.Tones()) {
        PutValue<std::uint32_t>(out, tone.hz);
        PutValue<std::int64_t>(out, tone.startMs);
        PutValue<std::int64_t>(out, tone.endMs);
    }
    PutValue<std::uint32_t>(out, static_cast<std::uint32_t>(host.Output().size()));
    out += host.Output();
    std::size_t sent = 0;
    // A write to a pipe may take fewer bytes than offered, so the rest is sent in further rounds.
    while (sent < out.size()) {
        const ssize_t n = write(fd, out.data() + sent, out.size() - sent);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    close(fd);
}

// Returns false as soon as a field would run past the end; fields parsed before that stay in
// result. The code is read just to step over it, since RunInChild takes the exit code from the
// wait status.
static bool ParseResults(const std::string& in, ProgramResult& result)
{
    std::size_t at = 0;
    std::int32_t code = 0;
    std::uint8_t usedUp = 0;
    if (!TakeValue(in, at, code) || !TakeValue(in, at, usedUp) || at + pageBytes > in.size())
        return false;
    result.scriptUsedUp = usedUp != 0;
    result.page = in.substr(at, pageBytes);
    at += pageBytes;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::uint32_t toneCount = 0;
    if (!TakeValue(in, at, column) || !TakeValue(in, at, row) || !TakeValue(in, at, toneCount))
        return false;
    result.cursorColumn = column;
    result.cursorRow = row;
    for (std::uint32_t i = 0; i < toneCount; ++i) {
        HeardTone tone;
        std::uint32_t hz = 0;
        if (!TakeValue(in, at, hz) || !TakeValue(in, at, tone.startMs) || !TakeValue(in, at, tone.endMs))
            return false;
        tone.hz = hz;
        result.tones.push_back(tone);
    }
    std::uint32_t outputSize = 0;
    if (!TakeValue(in, at, outputSize) || at + outputSize > in.size())
        return false;
    result.output = in.substr(at, outputSize);
    return true;
}

ProgramResult RunInChild(ScriptedBackend& host, const std::function<void()>& program)
{
    ProgramResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (child == 0) {
        close(fds[0]);
        const int fd = fds[1];
        // The hook holds host by reference, which in the child means the child's own copy, with
        // the tones and output gathered there.
        host.beforeExit = [&host, fd](int code) { SendResults(fd, host, code); };
        program();
        ProgramExit(0);
    }
    // While the parent holds a write end, its read loop would never see the end of the pipe.
    close(fds[1]);
    std::string received;
    char buffer[4096];
    // Reading comes before waitpid: a child whose results overfill the pipe blocks until someone
    // reads, and would never end if the parent waited first.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // After a signal nothing is parsed, so exitCode keeps its -1 and the page stays empty.
    if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        ADD_FAILURE() << "the program died by signal " << result.signal;
        return result;
    }
    if (!ParseResults(received, result))
        ADD_FAILURE() << "the program ended without sending its results";
    result.exitCode = WEXITSTATUS(status);
    return result;
}
