#include "hosts/headless_backend.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

#include "dos/runtime.h"

void HeadlessBackend::Present(const std::uint8_t*, int, int, std::uint16_t) {}

bool HeadlessBackend::PollEvent(HostEvent&)
{
    return false;
}

std::int64_t HeadlessBackend::Microseconds()
{
    return HostMicroseconds();
}

// Nothing can arrive, so a wait is only the time passing.
void HeadlessBackend::WaitUntil(std::int64_t deadline)
{
    const std::int64_t left = deadline - Microseconds();
    if (left <= 0)
        return;
    timespec rest = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

HostDateTime HeadlessBackend::LocalTime()
{
    return HostLocalTime();
}

bool HeadlessBackend::HasMouse()
{
    return false;
}

void HeadlessBackend::Tone(unsigned) {}

namespace
{

void WriteError(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

// "Runtime error 5 at Rewrite QBK72.DAT." as "cannot create QBK72.DAT: access
// denied"; empty for anything else.
std::string InWords(const std::string& report)
{
    constexpr char lead[] = "Runtime error ";
    if (report.rfind(lead, 0) != 0)
        return {};
    std::size_t at = sizeof lead - 1;
    int code = 0;
    while (at < report.size() && report[at] >= '0' && report[at] <= '9')
        code = code * 10 + (report[at++] - '0');
    if (report.compare(at, 4, " at ") != 0)
        return {};
    std::string where = report.substr(at + 4);
    while (!where.empty() && (where.back() == '\n' || where.back() == '\r' || where.back() == '.'))
        where.pop_back();
    const std::size_t blank = where.find(' ');
    const std::string operation = where.substr(0, blank);
    const std::string name = blank == std::string::npos ? std::string() : where.substr(blank + 1);
    static constexpr const char* verbs[][2] = {
        {"Reset", "open"},   {"Rewrite", "create"},   {"Read", "read"},        {"Write", "write"},
        {"Close", "write"},  {"Erase", "remove"},     {"Rename", "rename"},    {"Seek", "seek in"},
        {"Size", "measure"}, {"Position", "measure"}, {"Truncate", "shorten"},
    };
    // What the run time names its steps by, as a verb; any other step by its own name.
    std::string verb;
    for (const char c : operation)
        verb += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& pair : verbs)
        if (operation == pair[0])
            verb = pair[1];
    return "cannot " + verb + (name.empty() ? std::string() : " " + name) + ": " + RuntimeErrorWords(code);
}

}   // namespace

void HeadlessBackend::StandardOutput(const char* bytes, int count)
{
    // DOS ends its lines with CR LF; on the host a line ends with LF alone.
    // Whole lines are passed on, so that a run-time error report can be told
    // in words at the end.
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n')
            continue;
        output_ += bytes[i];
    }
    if (output_.rfind("Runtime error ", 0) == 0)
        return;
    WriteError(output_);
    output_.clear();
}

void HeadlessBackend::Exit(int code)
{
    if (code != 0) {
        const std::string words = InWords(output_);
        WriteError(words.empty() ? output_ : std::string(program_) + ": " + words + "\n");
        _exit(1);
    }
    WriteError(output_);
    _exit(0);
}

std::int64_t HostMicroseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

HostDateTime HostLocalTime()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    HostDateTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.dayOfWeek = local.tm_wday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return result;
}
