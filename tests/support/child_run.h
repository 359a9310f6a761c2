// Runs a program of the stand-in machine in a child process, so that whatever ends
// the process (its exit, a run-time error, the script running out) ends only the
// child, and brings back what it left: exit code, text page, cursor, tones, output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/scripted_backend.h"

// What a program run in a child process left behind.
struct ProgramResult
{
    int exitCode = -1;           // -1 when the child died by a signal
    int signal = 0;              // the signal that ended the child, else 0
    bool scriptUsedUp = false;   // the program still waited when the script ran out
    std::string page;            // the text page at the end, pageBytes long
    int cursorColumn = 0;        // the BIOS cursor at the end, 1-based
    int cursorRow = 0;
    std::vector<HeardTone> tones;
    std::string output;   // what went to DOS standard output

    // Screen text and attributes of the final page, 1-based; empty/0 outside it.
    std::string Row(int row) const;
    std::uint8_t CharAt(int column, int row) const;
    std::uint8_t AttrAt(int column, int row) const;
};

// Runs program in a child on host and its script; the child ends by ProgramExit,
// by the script running out, or (when program returns) by ProgramExit(0). A child
// that dies by a signal or sends nothing back fails the calling test.
ProgramResult RunInChild(ScriptedBackend& host, const std::function<void()>& program);

// The text page the video mode and page offset show, pageBytes long.
const std::uint8_t* ShownTextPage();
