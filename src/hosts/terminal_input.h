// Terminal input as PC input: the bytes a terminal sends become the key words a
// BIOS files (scan code high, character low) and mouse events at text cells.
// Pure: the caller feeds bytes as they arrive and says when waiting ran out.
#pragma once

#include <cstdint>

#include "machine/backend.h"

// A lone ESC is the Escape key once nothing has followed it for this long; the
// bytes of one sequence arrive far closer together than a person types.
constexpr std::int64_t escapeWaitMicroseconds = 30000;

constexpr int terminalInputCapacity = 1024;

struct TerminalInput
{
    std::uint8_t pending[terminalInputCapacity] = {};   // bytes fed, not yet decoded
    int count = 0;
    std::uint8_t mouseButtons = 0;   // held now: bit 0 left, 1 right, 2 middle
    std::int16_t mouseColumn = 1;    // last reported cell, inside the page
    std::int16_t mouseRow = 1;
    // Where the page stands in the terminal: a report at terminal cell (c, r) is
    // at page cell (c - pageLeft, r - pageTop). Negative pageTop shows only the
    // page's lower rows.
    int pageLeft = 0;
    int pageTop = 0;
    // The terminal cell of the last mouse report, 0 before the first.
    int terminalColumn = 0;
    int terminalRow = 0;
    // Answers of the terminal, seen in the order they came: its keyboard
    // protocol flags (CSI ? flags u), then its device attributes (CSI ? ... c).
    bool keyboardAnswered = false;   // before any attributes answer
    bool attributesAnswered = false;
};

enum class TerminalDecode : std::uint8_t
{
    event,      // event holds the next key or mouse event
    needMore,   // the bytes so far may begin a longer sequence: feed more, or call
                // again with waitedOut once escapeWaitMicroseconds passed without input
    empty,      // nothing pending
};

// Room left for FeedTerminalInput; the caller leaves the rest in the terminal
// until decoding makes room, so a flood of input loses nothing here.
int TerminalInputRoom(const TerminalInput& input);
void FeedTerminalInput(TerminalInput& input, const std::uint8_t* bytes, int count);

// Takes the next event off the pending bytes. Unknown and malformed sequences
// are dropped whole, and so are the terminal's answers (device attributes, DCS,
// OSC and APC strings); with waitedOut, a lone ESC becomes Escape and any other
// unfinished sequence is dropped, never turned into Escape and text. A wheel
// notch over the page is the Up or Down key. Keys in the progressive keyboard
// protocol's form (CSI code ; modifiers u) are the keys they name.
TerminalDecode NextTerminalEvent(TerminalInput& input, bool waitedOut, HostEvent& event);

// The answers to the start-up question among raw input that keys are mixed
// with, for a reader that takes the answers off the terminal and leaves every
// key as it came. At bytes: length bytes of an answer; or a byte that is no
// answer's (length 1); or the start of what may still become one (partial:
// more bytes decide).
enum class AnswerScan : std::uint8_t
{
    notAnswer,
    partial,
    keyboardFlags,   // CSI ? flags u
    attributes,      // CSI ? ... c or CSI > ... c
};
AnswerScan ScanTerminalAnswer(const std::uint8_t* bytes, int count, int& length);

// Once the page stands elsewhere in the terminal (pageLeft and pageTop changed
// after a resize) the mouse, which has not moved, is over another page cell:
// event is the move there, with the buttons as held. False when no report has
// come yet or the cell is the same.
bool FollowPageMove(TerminalInput& input, HostEvent& event);
