#include "hosts/headless_backend.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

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

void HeadlessBackend::StandardOutput(const char* bytes, int count)
{
    // DOS ends its lines with CR LF; on the host a line ends with LF alone.
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n')
            continue;
        while (write(STDERR_FILENO, bytes + i, 1) < 0 && errno == EINTR) {
        }
    }
}

void HeadlessBackend::Exit(int code)
{
    _exit(code);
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
