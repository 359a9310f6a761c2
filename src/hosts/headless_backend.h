// The host for work without a screen: the starter's export and import of the
// menus as text. The machine runs as usual, but nothing is shown, no key ever
// comes, and DOS's standard output goes to standard error, so it never mixes
// with text written to standard output. A run-time error, which stops the
// program, is told in words as one line after program's name ("qbk: cannot
// create QBK72.DAT: access denied") and ends it with exit code 1: the menus
// could not be read or written.
#pragma once

#include <cstdint>
#include <string>

#include "machine/backend.h"

class HeadlessBackend final : public Backend
{
public:
    explicit HeadlessBackend(const char* program) : program_(program) {}

    void Present(const std::uint8_t* page, int cursorColumn, int cursorRow, std::uint16_t cursorShape) override;
    bool PollEvent(HostEvent& event) override;
    std::int64_t Microseconds() override;
    void WaitUntil(std::int64_t deadline) override;
    HostDateTime LocalTime() override;
    bool HasMouse() override;
    void Tone(unsigned hz) override;
    void StandardOutput(const char* bytes, int count) override;
    [[noreturn]] void Exit(int code) override;

private:
    const char* program_;
    std::string output_;   // DOS's standard output not yet passed on
};

// The host's clocks, for every real host: monotonic microseconds, and the
// local date and time.
std::int64_t HostMicroseconds();
HostDateTime HostLocalTime();
