// The mouse: driver calls with pixel-to-cell conversion, and the software pointer
// drawn by recolouring the cell under the mouse. A click yields its button byte
// followed by the word of screen text under the pointer.
#pragma once

#include <cstdint>

struct Text;

// Where the software pointer is drawn; lastCol 0 means none is drawn.
struct PointerState
{
    std::int16_t lastCol = 0;
    std::int16_t lastRow = 0;
    std::int16_t lastAttr = 0;   // attribute the cell had before the pointer covered it
};

// ---- Pointer and clicks ----

// One poll: redraws the pointer if the mouse moved; click gets a ClickString while a
// button is down, else empty. Call it with the whole-screen window.
void TrackMouse(PointerState& pointer, Text& click);
// Removes the button byte from click and decodes it.
void SplitClick(Text& click, bool& left, bool& middle, bool& right);
void WaitButtonsReleased();
// A step that repeats while a button is held (a scroll arrow) goes at a pace a
// hand can follow: one at the press, the first repeat heldFirstRepeatMs later,
// then one every intervalMs, at least heldRepeatMinimumMs. Call it before each
// such step: it waits out the pace while the button stays down, and is false
// when the button was let go first, so that a click is one step.
bool HeldStepDue(int intervalMs);
constexpr int heldFirstRepeatMs = 400;
constexpr int heldRepeatMinimumMs = 30;
void ParkMouse();
std::int16_t MouseColumn();
std::int16_t MouseRow();
bool LeftButtonDown();

// ---- Screen cells (80 columns, page 0) ----

std::uint8_t ScreenChar(int col, int row);
std::uint8_t ScreenAttr(int col, int row);
void SetColours(int foreground, int background);
// CurrentAttr := the pointer colours for a cell of attribute attr.
void SetPointerColours(int attr);
// Rewrites the character now in the cell with attr.
void RepaintCell(int col, int row, int attr);
void ErasePointer(PointerState& pointer);
// Only the byte 20h separates words; column 80 never belongs to one.
Text WordAt(int col, int row);
