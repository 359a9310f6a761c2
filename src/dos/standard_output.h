// The program's standard output text stream. Text is gathered in a 128-character
// buffer and delivered to the bound device at the end of every write call and
// whenever the buffer fills, so a device sees one delivery per call, not per byte.
#pragma once

#include <string_view>

struct Text;

constexpr int outputBufferSize = 128;

using TextDevice = void (*)(const char* bytes, int count);

struct StandardOutputState
{
    TextDevice device = nullptr;   // nullptr: DOS standard output
    int pending = 0;               // bytes waiting in buffer
    char buffer[outputBufferSize] = {};
};
extern StandardOutputState standardOutput;
void ResetStandardOutput();

// Binds standard output to device (nullptr: DOS's standard output again).
void BindStandardOutput(TextDevice device);

// One write call each.
void Write(std::string_view text);
void Write(const Text& text);
void Write(const char* text);
void WriteLine(std::string_view text);   // text, then CR LF
