// The console layer's state: the video state read from the BIOS, the window,
// cursor and attribute the screen writes with, the mouse driver's cell shifts,
// and the exit chain's next link. Positions here are 0-based absolute cells.
#pragma once

#include <cstdint>

// A screen cell, 0-based from the screen's top-left corner.
struct CellPosition
{
    std::uint8_t column = 0;
    std::uint8_t row = 0;
};

struct ConsoleState
{
    // ---- Video state (set by DetectVideoState) ----
    std::uint16_t videoMode = 0;           // mode byte low, character height high
    bool directScreen = true;              // text modes write straight to video memory
    std::uint16_t videoSegment = 0xB800;   // B000h in mode 7
    std::uint16_t pageOffset = 0;          // displayed page's offset in the segment
    std::uint8_t activePage = 0;           // passed to every video BIOS call
    std::uint16_t rowBytes = 160;          // 2 x columns
    CellPosition screenMax = {79, 24};     // (columns - 1, rows - 1)
    CellPosition windowTopLeft = {0, 0};
    CellPosition windowBottomRight = {79, 24};
    CellPosition cursorPos = {0, 0};   // absolute; the hardware cursor follows it
    std::uint8_t currentAttr = 0x07;   // every write and clear uses it

    // ---- Mouse driver ----
    bool mouseWanted = true;     // start-up only; cleared by TakeOverMouse
    bool mousePresent = false;   // a driver answered the reset
    std::uint16_t buttonCount = 0;
    std::uint8_t mouseShiftColumns = 3;   // driver coordinates >> shift = cell
    std::uint8_t mouseShiftRows = 3;
    bool heldStepTaken = false;     // a held button has had its step at the press
    bool heldStepRepeats = false;   // and its first repeat: the rest follow closer

    // ---- Start-up and shut-down ----
    void (*savedExitProcedure)() = nullptr;   // next link of the exit chain
};
extern ConsoleState console;
void ResetConsole();
