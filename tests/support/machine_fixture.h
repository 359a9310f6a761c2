// The base fixture of the unit and screen tests: clean program state, a fresh
// scripted host on a freshly powered-on machine, and an empty temporary directory
// as the current drive C:, removed after the test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/scripted_backend.h"
#include "support/child_run.h"

class MachineTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds keys to the script (names in braces: "{Down}{Enter}"); the program takes
    // them at its next poll.
    void PressKeys(std::string_view keys);

    // The text page as it stands in video memory, 1-based.
    std::string ScreenRow(int row) const;
    std::uint8_t ScreenChar(int column, int row) const;
    std::uint8_t ScreenAttr(int column, int row) const;

    // The host directory behind drive C:.
    const std::string& DriveDirectory() const { return driveDirectory; }

    // Runs program in a child process on this fixture's machine and script; the
    // child ends by ProgramExit, by the script running out, or (when program returns)
    // by ProgramExit(0). Use it for whatever ends the process.
    ProgramResult RunProgram(const std::function<void()>& program);

    ScriptedBackend host;

private:
    std::string driveDirectory;
};

// Writes bytes to a file in directory, replacing it.
void WriteHostFile(const std::string& directory, const std::string& name, std::string_view bytes);
// The whole file; empty when it cannot be read.
std::string ReadHostFile(const std::string& directory, const std::string& name);
