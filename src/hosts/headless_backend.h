// The host for work without a screen: the starter's export and import of the
// menus as text. The machine runs as usual, but nothing is shown, no key ever
// comes, and DOS's standard output (a run-time error report) goes to standard
// error, so it never mixes with text written to standard output.
#pragma once

#include <cstdint>

#include "machine/backend.h"

class HeadlessBackend final : public Backend
{
public:
    void Present(const std::uint8_t* page, int cursorColumn, int cursorRow, std::uint16_t cursorShape) override;
    bool PollEvent(HostEvent& event) override;
    std::int64_t Microseconds() override;
    void WaitUntil(std::int64_t deadline) override;
    HostDateTime LocalTime() override;
    bool HasMouse() override;
    void Tone(unsigned hz) override;
    void StandardOutput(const char* bytes, int count) override;
    [[noreturn]] void Exit(int code) override;
};

// The host's clocks, for every real host: monotonic microseconds, and the
// local date and time.
std::int64_t HostMicroseconds();
HostDateTime HostLocalTime();
