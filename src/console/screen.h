// The text screen side of the console layer: video state read from the BIOS, the
// current window, cursor and attribute, clearing and line scrolling, and the console
// device that standard output is bound to. It also starts and stops the whole layer.
// Public operations take 1-based positions; the state holds 0-based absolute cells.
#pragma once

#include <cstdint>

struct Text;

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

// ---- Start and end ----

// Starts the layer: key queue, keyboard hook, its shut-down at the head of the exit
// chain, standard output bound to ConsoleDevice, video detection with a mouse reset.
// The shut-down runs from the exit chain (ProgramExit), never directly.
void StartConsoleLayer();

// ---- Video state ----

void DetectVideoState();
// Video BIOS mode set with the low byte, then DetectVideoState.
void SetVideoMode(int mode);

// ---- Window and cursor (1-based) ----

// Reversed corners are accepted; a rectangle off the screen is ignored.
void SetWindow(int x1, int y1, int x2, int y2);
// Window-relative; values outside the window wrap into it.
void MoveCursor(int x, int y);
int CursorX();
int CursorY();

// ---- Clearing and scrolling ----

void ClearWindow();
void ClearToLineEnd();
void InsertLine();
void DeleteLine();
// Blanks a rectangle given by absolute 0-based corners.
void FillBlock(CellPosition topLeft, CellPosition bottomRight);

// ---- Colours ----

// Any colour from 16 up turns blink on.
void SetForeground(int colour);
// Bit 3 is ignored: backgrounds 8..15 show as 0..7.
void SetBackground(int colour);

// ---- Writing ----

// Writes at the cursor in CurrentAttr; the bottom-right cell of the window scrolls it.
void PutString(const Text& text);
void NewLine();
void LineFeed();

// The device behind standard output: LF, CR and BS move the cursor, every other
// byte (07h included) is shown as its glyph.
void ConsoleDevice(const char* bytes, int count);
